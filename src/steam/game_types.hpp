// Values read from and written to the game's per-account settings files.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace qm {

// Convar name (full Unicode lower case) to value text; a later entry of the file wins.
using ConvarMap = std::map<std::string, std::string>;
// One console variable: name and value text.
using ConvarPair = std::pair<std::string, std::string>;

// Canonical key name to bound command, ordered by the key names' bytes. "<unbound>"
// marks a key the user explicitly unbound.
using KeyBindings = std::map<std::string, std::string>;

}  // namespace qm
