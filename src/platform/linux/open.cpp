#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/open.hpp"

namespace qm {

std::optional<std::string> find_in_path(std::string_view name, std::string_view path_var) {
    size_t start = 0;
    while (start <= path_var.size()) {
        size_t end = path_var.find(':', start);
        if (end == std::string_view::npos) end = path_var.size();
        std::string_view dir = path_var.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = std::string(dir) + "/" + std::string(name);
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<char*> exec_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

void exec_in_child(const std::string& program, const std::vector<char*>& argv) {
    if (::close_range(3, UINT_MAX, 0) != 0)
        for (int fd = 3; fd < 4096; ++fd) ::close(fd);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

bool spawn_orphan(const std::string& program, const std::vector<std::string>& argv) {
    // Everything the children use is made before the fork: after it, in a copy of a
    // threaded process, only async-signal-safe calls are allowed.
    const std::vector<char*> args = exec_argv(argv);
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child < 0) {
        if (devnull >= 0) ::close(devnull);
        return false;
    }
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ::setsid();
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        exec_in_child(program, args);
    }
    if (devnull >= 0) ::close(devnull);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

void xdg_open(const std::string& target) {
    const std::optional<std::string> path = env_var("PATH");
    const std::optional<std::string> program = find_in_path("xdg-open", path.value_or("/usr/local/bin:/usr/bin:/bin"));
    if (!program) return;
    spawn_orphan(*program, {"xdg-open", target});
}

}  // namespace

void open_folder(const std::filesystem::path& folder) { xdg_open(folder.native()); }

void open_url(std::string_view url) { xdg_open(std::string(url)); }

}  // namespace qm
