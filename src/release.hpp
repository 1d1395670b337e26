// Release mode: the signing key and signed update manifests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace qm {

Status release_keygen();
Status release_publish(std::string notes, std::optional<std::string_view> base_url);

}  // namespace qm
