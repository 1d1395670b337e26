// Process queries from /proc. Windows' window and monitor queries have no counterpart
// here: the foreground program is none and the window list empty.
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/text.hpp"
#include "core/handle.hpp"
#include "platform/system.hpp"

namespace qm {

namespace {

bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A small /proc file; none when it can't be read.
std::optional<std::string> read_proc_file(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    const int fd = file.get();
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > 65536) break;
    }
    return out;
}

std::optional<std::string> read_link(const std::string& path) {
    std::string buf(1024, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        if (buf.size() >= 65536) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

// The kernel's comm name is cut to 15 bytes.
constexpr size_t kCommMax = 15;

// The image of the process whose /proc folder is `proc_dir`.
std::optional<std::string> image_path(const std::string& proc_dir) {
    auto target = read_link(proc_dir + "/exe");
    if (!target) return std::nullopt;
    // The image was replaced or removed while the process runs.
    constexpr std::string_view deleted = " (deleted)";
    if (target->ends_with(deleted)) target->resize(target->size() - deleted.size());
    return target;
}

}  // namespace

std::optional<std::string> process_image_path(std::uint32_t pid) {
    if (pid == 0) return std::nullopt;
    return image_path(fmt::format("/proc/{}", pid));
}

bool is_process_running(std::string_view exe_name) {
    const std::string wanted = to_lower_unicode(exe_name);
    // The game runs natively as "cs2"; Wine and Proton processes keep the ".exe" name.
    std::string native;
    if (wanted.size() > 4 && wanted.ends_with(".exe")) native = wanted.substr(0, wanted.size() - 4);
    auto matches = [&](std::string_view name) {
        if (name.empty()) return false;
        std::string lower = to_lower_unicode(name);
        return lower == wanted || (!native.empty() && lower == native);
    };

    UniqueDir proc(::opendir("/proc"));
    if (!proc) return false;
    DIR* const dir = proc.get();
    bool found = false;
    while (!found) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) break;
        if (!all_digits(e->d_name)) continue;
        const std::string base = std::string("/proc/") + e->d_name;

        if (auto comm = read_proc_file(base + "/comm")) {
            if (!comm->empty() && comm->back() == '\n') comm->pop_back();
            if (comm->size() < kCommMax) {
                if (matches(*comm)) {
                    found = true;
                    break;
                }
            } else {
                // A cut comm name: take the program name the process was started with.
                if (auto cmdline = read_proc_file(base + "/cmdline")) {
                    std::string argv0 = cmdline->substr(0, cmdline->find('\0'));
                    if (!argv0.empty() && matches(file_name_text(argv0))) {
                        found = true;
                        break;
                    }
                }
            }
        }
        // Other users' processes don't show their image; comm above still names them.
        if (auto image = image_path(base)) {
            auto slash = image->rfind('/');
            if (matches(slash == std::string::npos ? *image : image->substr(slash + 1))) found = true;
        }
    }
    return found;
}

std::optional<Foreground> foreground_process() { return std::nullopt; }

std::vector<RunningApp> list_running_apps() { return {}; }

int primary_screen_height() { return 0; }

void set_current_thread_name(std::string_view name) {
    // The kernel keeps 15 bytes and refuses longer names.
    std::string n(name.substr(0, 15));
    (void)pthread_setname_np(pthread_self(), n.c_str());
}

std::string current_thread_name() {
    char buf[16] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

}  // namespace qm
