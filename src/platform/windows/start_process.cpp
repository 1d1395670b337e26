/*
 * Starts a program with its quoted arguments, inheriting inheritable handles; only a failure to
 * start is reported, and the process handle is dropped.
 */
#include "platform/start_process.hpp"

#include "platform/windows/command_line.hpp"
#include "platform/windows/launch.hpp"

namespace qm {

Status start_process(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    LaunchOptions options;
    options.application = exe;
    options.command_line = command_line(exe, args);
    options.inherit_handles = true;
    QM_TRY_VOID(launch(options));
    return {};
}

}  // namespace qm
