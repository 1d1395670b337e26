#include "platform/start_process.hpp"

#include <spawn.h>

#include "platform/linux/spawn.hpp"

extern char** environ;

namespace qm {

Status start_process(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    std::vector<std::string> owned;
    owned.push_back(exe.native());
    owned.insert(owned.end(), args.begin(), args.end());
    const std::vector<char*> argv = exec_argv(owned);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return Error::os(rc);
    return {};
}

}  // namespace qm
