/*
 * Release mode is unavailable in this build: both commands only return an error saying so.
 */
#include "release.hpp"

namespace qm {

Status release_keygen() { return Error("release mode is not available in this build"); }

Status release_publish(std::string, std::optional<std::string_view>) {
    return Error("release mode is not available in this build");
}

}  // namespace qm
