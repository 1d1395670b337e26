/*
 * Shows a file picker by running zenity, or kdialog when zenity isn't on PATH, and turns the path
 * the picker prints into a filesystem path. run_capture starts the program with its output piped,
 * collects that output, waits for the exit and keeps the text only on a zero exit status.
 * open_file_dialog builds the filter arguments and tells a missing picker, which is an error,
 * apart from a cancelled or failed one, which gives no file.
 */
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
    LaunchOptions options;
    options.out = Stream::pipe;
    // Only the pipe reaches the picker; the other descriptors of this process stay out of it.
    options.close_other_fds = true;
    Result<Launched> child = launch(program, argv, options);
    if (!child) return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(child->out.get(), buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            if (out.size() > 65536) break;  // no real path is that long
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    // Closed before the wait: a program still writing then ends instead of blocking.
    child->out.reset();
    const int status = wait_for_exit(child->pid).value_or(0);
    // A non-zero exit or death by a signal gives no path, whatever was printed before it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

PickedFile open_file_dialog(std::string_view filter_name, std::string_view extensions) {
    const std::string path_var = env_var("PATH").value_or("/usr/bin:/bin");
    std::string pattern;
    // The patterns are joined by single spaces: two patterns a and b give "a b".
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
    // No path here means nothing was picked or the picker failed; unlike a missing picker, this is
    // not an error.
    if (!picked) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(path_from_utf8(*picked));
}

}  // namespace qm
