/*
 * Console input and output on Linux: the arguments are taken as given, and there is no console to
 * attach. stderr is flushed on each write, so messages show at once, while stdout output waits for
 * flush_output.
 */
#include <cstdio>

#include "platform/console.hpp"

namespace qm {

std::vector<std::string> command_line_args(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void attach_parent_console() {}

void write_stdout(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }
void write_stderr(std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}
void flush_output() {
    std::fflush(stdout);
    std::fflush(stderr);
}
void tell_user(std::string_view s) {
    write_stderr(s);
    write_stderr("\n");
}

}  // namespace qm
