/*
 * Reads this process's arguments from /proc/self/cmdline, where each argument ends in a NUL; an
 * unreadable file gives an empty list.
 */
#include "ui/process_args.hpp"

#include "core/fs.hpp"

namespace qm {

std::vector<std::string> process_command_line() {
    std::vector<std::string> args;
    Result<std::string> raw = read_file("/proc/self/cmdline");
    if (!raw) return args;
    size_t start = 0;
    while (start < raw->size()) {
        size_t end = raw->find('\0', start);
        // A last argument without a closing NUL is still kept.
        if (end == std::string::npos) end = raw->size();
        args.push_back(raw->substr(start, end - start));
        start = end + 1;
    }
    return args;
}

}  // namespace qm
