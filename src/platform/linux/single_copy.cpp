#include "platform/single_copy.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

}  // namespace

struct FolderHold::State {
    UniqueFd lock;
    fs::path folder;
    // Closing it ends the thread that reads the forward requests.
    UniqueFd stop_reader;
};

FolderHold::FolderHold(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderHold::FolderHold(FolderHold&&) noexcept = default;
FolderHold& FolderHold::operator=(FolderHold&&) noexcept = default;
FolderHold::~FolderHold() = default;

Result<std::optional<FolderHold>> hold_folder(const fs::path& folder, std::chrono::milliseconds wait) {
    if (Status made = create_dir_all(folder); !made)
        return std::move(made.error()).context(fmt::format("making {}", path_display(folder)));
    const fs::path path = folder / kLockName;
    // Not inherited by what the program starts (the next version after an update): the lock
    // goes with this process alone.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return Error::last_os().context(fmt::format("opening {}", path_display(path)));
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            auto state = std::make_unique<FolderHold::State>();
            state->lock = std::move(fd);
            state->folder = folder;
            return std::optional<FolderHold>(FolderHold(std::move(state)));
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Error::last_os().context(fmt::format("locking {}", path_display(path)));
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return std::optional<FolderHold>();
        // flock has no time limit of its own.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
}

Status FolderHold::answer_forward_requests(std::function<void()> come_forward) {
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
                char bytes[64];
                // Several asks at once are one request.
                const ssize_t n = ::read(p[0].fd, bytes, sizeof bytes);
                if (n > 0) come_forward();
            }
        },
        [](std::string) {});
    return {};
}

bool ask_to_come_forward(const fs::path& folder) {
    const fs::path path = folder / kForwardName;
    // Without a reader the open fails at once (ENXIO) rather than waiting for one.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    const char b = 1;
    return ::write(fd.get(), &b, 1) == 1;
}

}  // namespace qm
