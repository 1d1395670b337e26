#include "ui/process_args.hpp"

#include "platform/console.hpp"

namespace qm {

// Windows keeps the command line for the process: argc and argv are not needed.
std::vector<std::string> process_command_line() { return command_line_args(0, nullptr); }

}  // namespace qm
