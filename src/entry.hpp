// Choosing the process's mode from its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.hpp"

namespace qm {

// The main window: "Quellmark", 1060 x 720, not resizable, no system frame, the embedded icon.
struct WindowOptions;
WindowOptions main_window_options();

// One running copy per settings folder. The first start holds the folder until the process
// ends and brings its window forward when a later start asks; a later start asks and ends.
// The start after an update ("--updated-from=") waits for the copy before it to end instead.
// Empty when this start goes on; otherwise the exit status to end with. A folder the system
// gives no lock in is started as before.
std::optional<int> hold_settings_folder(const std::vector<std::string>& args);

// The entry routine: runs the chosen mode and gives the process's exit status.
int run_main(const std::vector<std::string>& args);

}  // namespace qm
