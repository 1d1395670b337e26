// The program's cfg file (quellmark.cfg) for the settings: the generated crosshair and script
// commands.
#pragma once

#include <optional>
#include <string>

#include "settings/config.hpp"

namespace qm {

// quellmark.cfg for these settings: the crosshair goes in when `crosshair_in_cfg` is set.
std::string program_cfg_text(const Cs2Settings& cs2);
// The same text when a script on a key needs the file (toggle, hold, alias), else none.
std::optional<std::string> needed_program_cfg(const Cs2Settings& cs2);

}  // namespace qm
