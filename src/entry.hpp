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

// The entry routine: runs the chosen mode and gives the process's exit status.
int run_main(const std::vector<std::string>& args);

}  // namespace qm
