/*
 * Starts `exe` with its path as argv[0], streams inherited and not detached; an execve failure is
 * returned, and the process id is dropped.
 */
#include "platform/start_process.hpp"

#include "platform/linux/spawn.hpp"

namespace qm {

Status start_process(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.push_back(exe.native());
    argv.insert(argv.end(), args.begin(), args.end());
    QM_TRY_VOID(launch(exe.native(), argv));
    return {};
}

}  // namespace qm
