// The process's command line, read again where only the window start had it.
#pragma once

#include <string>
#include <vector>

namespace qm {

// The whole command line as UTF-8, the program's path first.
std::vector<std::string> process_command_line();

}  // namespace qm
