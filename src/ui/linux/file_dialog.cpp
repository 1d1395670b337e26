// zenity when it is installed, else nothing to offer (the dialog counts as cancelled).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "platform/linux/spawn.hpp"
#include "ui/file_dialog.hpp"

namespace qm::ui {

std::optional<std::filesystem::path> pick_image_file() {
    const char* path_var = std::getenv("PATH");
    const std::optional<std::string> zenity = find_in_path("zenity", path_var ? path_var : "");
    if (!zenity) return std::nullopt;
    // Arguments go straight to the program: no shell sees them.
    std::vector<std::string> args = {*zenity, "--file-selection", "--title=Image",
                                     "--file-filter=Images | *.png *.jpg *.jpeg *.PNG *.JPG *.JPEG"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A path is short; anything huge is not an answer.
        if (out.size() + static_cast<size_t>(n) > 1 << 16) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty()) return std::nullopt;
    return path_from_utf8(out);
}

}  // namespace qm::ui
