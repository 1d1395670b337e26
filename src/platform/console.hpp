// Command line and console output of the text modes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The whole command line as UTF-8, the program's path first.
std::vector<std::string> command_line_args(int argc, char** argv);

// Attaches to the console of the program that started this one (Windows GUI programs
// have none of their own). Nothing to do elsewhere.
void attach_parent_console();

void write_stdout(std::string_view utf8);
void write_stderr(std::string_view utf8);
void flush_output();

// A message for the user of the window mode, who has no console: a message box on Windows
// (waits for its OK), standard error elsewhere.
void tell_user(std::string_view utf8);

}  // namespace qm
