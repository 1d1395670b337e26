// The two values the build settings put into the program. They live in this one file so
// that a build with another key or version recompiles nothing else.
#include "core/build_info.hpp"

#ifndef QM_VERSION
#error "QM_VERSION is set by the build"
#endif
#ifndef QM_RELEASE_PUBLIC_KEY
#error "QM_RELEASE_PUBLIC_KEY is set by the build"
#endif

namespace qm {

constinit const std::string_view kRunningVersion = QM_VERSION;
constinit const std::string_view PUBLIC_KEY_HEX = QM_RELEASE_PUBLIC_KEY;

}  // namespace qm
