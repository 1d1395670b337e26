#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "platform/file_dialog.hpp"
#include "platform/linux/spawn.hpp"

namespace qm {

namespace {

// Runs the dialog program and reads what it prints; none when it fails or prints nothing.
std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& argv) {
    const std::vector<char*> args = exec_argv(argv);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::dup2(fds[1], 1);
        exec_in_child(program, args);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            if (out.size() > 65536) break;  // no real path is that long
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

PickedFile open_file_dialog(std::string_view filter_name, std::string_view extensions) {
    const std::string path_var = env_var("PATH").value_or("/usr/bin:/bin");
    std::string pattern;
    for (const std::string& p : file_dialog_patterns(extensions)) pattern += (pattern.empty() ? "" : " ") + p;
    std::optional<std::string> picked;
    if (std::optional<std::string> zenity = find_in_path("zenity", path_var)) {
        picked = run_capture(*zenity, {"zenity", "--file-selection",
                                       "--file-filter=" + std::string(filter_name) + " | " + pattern});
    } else if (std::optional<std::string> kdialog = find_in_path("kdialog", path_var)) {
        picked = run_capture(*kdialog, {"kdialog", "--getopenfilename", ".",
                                        std::string(filter_name) + " (" + pattern + ")"});
    } else {
        return Error("no file chooser found - install zenity or kdialog");
    }
    if (!picked) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(path_from_utf8(*picked));
}

}  // namespace qm
