// A fingerprint of a frame's draw data, so that a frame identical to the one on screen
// need not be drawn again.
#pragma once

#include <cstdint>

struct ImDrawData;

namespace qm {

uint64_t draw_data_hash(const ImDrawData& data);

}  // namespace qm
