// A nesting limit for JSON that comes from outside. The JSON library builds, copies and
// frees values recursively, so a deeply nested text would exhaust the stack or the memory
// long before any reader sees it; the text is measured before anything is built.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/error.hpp"

namespace qm {

inline constexpr size_t kMaxJsonDepth = 64;

// Fails with "JSON nested deeper than 64 levels" when an array or object opens below that
// depth. Only brackets outside strings count; the scan stops at the first excess, so its
// cost is bounded by the text read so far. Text that is not JSON passes: the parser rejects it.
Status check_json_depth(std::string_view text, size_t limit = kMaxJsonDepth);

}  // namespace qm
