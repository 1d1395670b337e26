// Crosshair share codes: the program's own "CS" + 44 characters, and the legacy "CSGO-"
// codes it can still read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "crosshair/crosshair.hpp"

namespace qm {

struct DecodedShareCode {
    Crosshair crosshair;
    // Set for legacy codes whose lengths were converted to pixels (approximate values).
    bool converted = false;
};

// "CS" followed by 44 characters. Never fails; out-of-range fields are clamped.
std::string encode_share_code(const Crosshair& c);

// Reads an own or legacy code (white space around it is ignored). The error is a single
// user-facing message.
Result<DecodedShareCode> decode_share_code(std::string_view text);

// Turns base-57 digits (least significant first) into exactly out.size() big-endian bytes.
Status decode_code_chars(std::string_view chars, std::span<uint8_t> out);

}  // namespace qm
