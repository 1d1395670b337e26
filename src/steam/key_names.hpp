// Key names as the game's files and console spell them, and one entry of the key-bindings
// file read as a binding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "steam/vdf.hpp"

namespace qm {

// (canonical key name, bound command).
using Binding = std::pair<std::string, std::string>;

// Trimmed and upper-cased, synonyms folded ("ESC" -> "ESCAPE"), and a single character
// lower-cased again: "a", "SPACE", "MOUSE1", "SEMICOLON".
std::string canonical_key_name(std::string_view name);

// A text entry of the bindings object as (canonical key, command); none for an object.
std::optional<Binding> binding_from_vdf_entry(const VdfEntry& entry);

}  // namespace qm
