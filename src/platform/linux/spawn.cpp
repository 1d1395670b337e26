/*
 * Starts programs with fork and execve. launch prepares the argument array, /dev/null and pipes
 * before forking, and run_child points the child's standard streams at them and execs. The parent
 * learns whether execve failed through a close-on-exec status pipe. With detach, the child forks
 * once more and exits, so only that intermediate child is reaped here.
 */
#include "platform/linux/spawn.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

extern char** environ;

namespace qm {

std::optional<std::string> find_in_path(std::string_view name, std::string_view path_var) {
    size_t start = 0;
    // `<=` lets the piece after the last colon be read; empty pieces, as in "/usr/bin::/bin" or a
    // trailing colon, are skipped.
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

namespace {

// Closes the descriptors from `from` to `to` (both included); only async-signal-safe calls.
void close_fds(unsigned from, unsigned to) {
    // Needed when status_fd is 3: the lower range becomes 3..2 and nothing is closed.
    if (from > to) return;
    // When close_range fails, descriptors are closed one at a time, but only those below 4096.
    if (::close_range(from, to, 0) == 0) return;
    for (unsigned fd = from; fd <= to && fd < 4096; ++fd) (void)::close(static_cast<int>(fd));
}

// In the child after fork: only async-signal-safe calls. `status_fd` (or -1) is the pipe
// that tells the parent the error of execv; it closes itself when execv works.
[[noreturn]] void run_child(const char* program, char* const* argv, const LaunchOptions& o, int null_fd, int out_fd,
                            int status_fd) {
    if (o.detach) {
        const pid_t grandchild = ::fork();
        // The intermediate child exits 0 once the grandchild exists and 1 when fork failed; launch
        // turns a nonzero exit into EAGAIN.
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ::setsid();
    }
    // A missing /dev/null leaves the stream as it was.
    auto route = [&](Stream s, int target) {
        if (s == Stream::null && null_fd >= 0) ::dup2(null_fd, target);
        if (s == Stream::pipe && target == 1) ::dup2(out_fd, target);
    };
    route(o.in, 0);
    route(o.out, 1);
    route(o.err, 2);
    if (o.close_other_fds) {
        // status_fd is spared so an execve failure can still be reported; being close-on-exec, it
        // closes by itself when execve works.
        if (status_fd < 0) {
            close_fds(3, UINT_MAX);
        } else {
            close_fds(3, static_cast<unsigned>(status_fd) - 1);
            close_fds(static_cast<unsigned>(status_fd) + 1, UINT_MAX);
        }
    }
    ::execve(program, argv, environ);
    // Reached only when execve failed: the parent reads this errno.
    if (status_fd >= 0) {
        const int err = errno;
        (void)!::write(status_fd, &err, sizeof err);
    }
    ::_exit(127);
}

}  // namespace

Result<Launched> launch(const std::string& program, const std::vector<std::string>& argv, const LaunchOptions& o) {
    // Everything the child uses is made before the fork: after it, in a copy of a
    // threaded process, only async-signal-safe calls are allowed.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    UniqueFd null_fd;
    if (o.in == Stream::null || o.out == Stream::null || o.err == Stream::null)
        null_fd.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
    UniqueFd out_read, out_write;
    if (o.out == Stream::pipe) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return Error::last_os();
        out_read.reset(fds[0]);
        out_write.reset(fds[1]);
    }
    UniqueFd status_read, status_write;
    // A detached launch has no status pipe, so the grandchild's execve outcome never reaches the
    // parent.
    if (!o.detach) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return Error::last_os();
        status_read.reset(fds[0]);
        status_write.reset(fds[1]);
    }

    const pid_t pid = ::fork();
    if (pid < 0) return Error::last_os();
    if (pid == 0) run_child(program.c_str(), args.data(), o, null_fd.get(), out_write.get(), status_write.get());

    Launched launched;
    if (o.detach) {
        const std::optional<int> status = wait_for_exit(pid);
        if (!status) return Error::last_os();
        if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return Error::os(EAGAIN);
        return launched;
    }
    // The parent's write end must close so that read returns 0 once the child's copy closes on
    // exec; otherwise read would block until the program ended.
    status_write.reset();
    int err = 0;
    ssize_t n;
    do n = ::read(status_read.get(), &err, sizeof err);
    while (n < 0 && errno == EINTR);
    // A whole errno means execve failed and the child is exiting with 127, so it is reaped first.
    // A short read or a read error counts as started.
    if (n == sizeof err) {
        (void)wait_for_exit(pid);
        return Error::os(err);
    }
    launched.pid = pid;
    launched.out = std::move(out_read);
    return launched;
}

std::optional<int> wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    return status;
}

bool spawn_orphan(const std::string& program, const std::vector<std::string>& argv) {
    LaunchOptions o;
    o.in = o.out = o.err = Stream::null;
    o.close_other_fds = true;
    o.detach = true;
    // True only means the intermediate child forked the grandchild, not that the program ran.
    return launch(program, argv, o).ok();
}

}  // namespace qm
