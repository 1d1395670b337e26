#include "platform/single_copy.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/job.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "quellmark.lock";
constexpr const char* kForwardName = "quellmark.forward";
// The most one wake-up of the reader takes from the FIFO: a writer that never stops gets no more.
constexpr size_t kMostReadAtOnce = 1 << 16;
// After a request, how long further asks wait to be taken as the next one.
constexpr int kAskPauseMs = 200;

// 0 when locked, EWOULDBLOCK when another holds it, else the system's code.
int try_lock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace

struct FolderHold::State {
    // The folder itself, however it is named or reached: the lock is its own.
    UniqueFd folder_lock;
    // The file earlier versions lock, held too so that one of them and this never run together
    // (an update's hand-over); only a file of its own, never what a link there leads to.
    UniqueFd file_lock;
    fs::path folder;
    // Closing it ends the thread that reads the forward requests.
    UniqueFd stop_reader;
    // The FIFO's read end (and the stop pipe's), open while the hold lives even when the
    // reader has stopped: an ask made then is seen untaken until this copy ends.
    std::shared_ptr<std::pair<UniqueFd, UniqueFd>> reader;
};

FolderHold::FolderHold(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderHold::FolderHold(FolderHold&&) noexcept = default;
FolderHold& FolderHold::operator=(FolderHold&&) noexcept = default;
FolderHold::~FolderHold() = default;

Result<std::optional<FolderHold>> hold_folder(const fs::path& folder, std::chrono::milliseconds wait) {
    if (Status made = create_dir_all(folder); !made)
        return std::move(made.error()).context(fmt::format("making {}", path_display(folder)));
    // Not inherited by what the program starts (the next version after an update): the locks
    // go with this process alone.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return Error::last_os().context(fmt::format("opening {}", path_display(folder)));
    const fs::path path = folder / kLockName;
    UniqueFd file(::openat(dir.get(), kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (struct stat st {}; file && (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))) file.reset();
    bool folder_locks = true;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int code = folder_locks ? try_lock(dir.get()) : 0;
        // Some file systems lock no folder (NFS): the file alone holds there.
        if (code != 0 && code != EWOULDBLOCK && file) {
            folder_locks = false;
            code = 0;
        }
        if (code == 0 && file) {
            code = try_lock(file.get());
            if (code != 0 && code != EWOULDBLOCK && folder_locks) {
                file.reset();
                code = 0;
            }
            // The other lock goes back while the file's holder runs.
            if (code != 0 && folder_locks) ::flock(dir.get(), LOCK_UN);
        }
        if (code == 0) {
            auto state = std::make_unique<FolderHold::State>();
            if (folder_locks) state->folder_lock = std::move(dir);
            state->file_lock = std::move(file);
            state->folder = folder;
            return std::optional<FolderHold>(FolderHold(std::move(state)));
        }
        if (code != EWOULDBLOCK)
            return Error::os(code).context(fmt::format("locking {}", path_display(folder_locks ? folder : path)));
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return std::optional<FolderHold>();
        // flock has no time limit of its own.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
}

Status FolderHold::answer_forward_requests(std::function<bool()> come_forward) {
    const fs::path path = state_->folder / kForwardName;
    // Whatever a killed holder left there goes: only the holder makes it.
    (void)::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0) return Error::last_os().context(fmt::format("making {}", path_display(path)));
    // Read and write: the FIFO never reports its end when the last asker closes it.
    UniqueFd fifo(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fifo) return Error::last_os().context(fmt::format("opening {}", path_display(path)));
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return Error::last_os();
    UniqueFd stop_read(stop[0]);
    state_->stop_reader.reset(stop[1]);
    auto fds = std::make_shared<std::pair<UniqueFd, UniqueFd>>(std::move(fifo), std::move(stop_read));
    state_->reader = fds;
    spawn_detached(
        [fds, come_forward = std::move(come_forward)] {
            pollfd p[2] = {{fds->first.get(), POLLIN, 0}, {fds->second.get(), POLLIN, 0}};
            for (;;) {
                if (::poll(p, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (p[1].revents != 0) return;  // the hold is gone
                if (p[0].revents & (POLLERR | POLLNVAL)) return;
                if (!(p[0].revents & POLLIN)) continue;
                // Closing: the asks stay unread and the FIFO open, so an asker sees its ask
                // untaken until the hold is gone, and then takes the folder.
                if (!come_forward()) return;
                // Several asks at once are one request: whatever is there now is taken.
                char bytes[4096];
                for (size_t taken = 0; taken < kMostReadAtOnce;) {
                    const ssize_t n = ::read(p[0].fd, bytes, sizeof bytes);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    taken += static_cast<size_t>(n);
                }
                // And so are the asks of the next moment: a writer that never stops costs a
                // few wake-ups a second, not a core. A stopped hold ends the pause.
                pollfd stop{fds->second.get(), POLLIN, 0};
                if (::poll(&stop, 1, kAskPauseMs) > 0) return;
            }
        },
        [](std::string) {});
    return {};
}

ForwardAnswer ask_to_come_forward(const fs::path& folder, std::chrono::milliseconds wait) {
    const fs::path path = folder / kForwardName;
    // Without a reader the open fails at once (ENXIO) rather than waiting for one.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return ForwardAnswer::none;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISFIFO(st.st_mode)) return ForwardAnswer::none;
    const char b = 1;
    if (::write(fd.get(), &b, 1) != 1) {
        // Full of asks not yet taken: a holder that takes none is on its way out.
        if (errno != EAGAIN) return ForwardAnswer::none;
    }
    // Taken: the holder comes forward. Its reader gone (the holder ended), or nothing taken
    // while it runs on: it is closing.
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd.get(), FIONREAD, &queued) == 0 && queued == 0) return ForwardAnswer::came_forward;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ForwardAnswer::closing;
        pollfd p{fd.get(), 0, 0};
        // No event is asked for: POLLERR comes when the last reader closes.
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20))) > 0 && (p.revents & (POLLERR | POLLHUP)))
            return ForwardAnswer::closing;
    }
}

}  // namespace qm
