// Byte encodings and the one hash the program needs: hex, Base64 and SHA-256.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace qm {

std::string hex_encode(std::string_view bytes);
std::optional<std::string> hex_decode(std::string_view text);

std::string base64_encode(std::string_view bytes);
// Standard alphabet, canonical padding; set bits after the last whole byte are rejected.
Result<std::string> base64_decode(std::string_view text);

// SHA-256 of the bytes as raw bytes.
std::string sha256_bytes(std::string_view data);

}  // namespace qm
