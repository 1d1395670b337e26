// Autostart on Linux: an XDG autostart entry in place of the Run key value.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace qm {

// The desktop entry that starts the program at `exe_path` minimised. Fails for a path
// that is not UTF-8 text, which no entry could name.
Result<std::string> autostart_desktop_entry(std::string_view exe_path);

}  // namespace qm
