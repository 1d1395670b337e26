// The values the build settings put into the program (defined in build_info.cpp, the one
// file that sees the settings). Low enough for every layer to read.
#pragma once

#include <string_view>

namespace qm {

// The program's version, the build setting QM_VERSION.
extern const std::string_view kRunningVersion;

// The maker's Ed25519 release key (64 lower-case hex digits), the public half of the key
// --release-keygen creates; the build setting QM_RELEASE_PUBLIC_KEY. Empty unless the build
// sets it: then no update verifies and --release-publish names the setting to use.
extern const std::string_view PUBLIC_KEY_HEX;

}  // namespace qm
