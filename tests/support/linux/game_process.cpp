/*
 * Runs NamedProcess on Linux by copying /bin/sleep under the requested file name into a fresh
 * temporary folder and spawning it to wait 120 seconds. A failed copy or spawn leaves pid at -1,
 * which started and pid report.
 */
#include "support/game_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace qm::test {

// A copy of sleep stands in.
struct NamedProcess::Impl {
    // Declared first, so it is destroyed last, after the destructor has killed the process.
    TempDir dir;
    std::filesystem::path path;
    pid_t pid = -1;
};

NamedProcess::NamedProcess(const std::string& file_name) : impl_(std::make_unique<Impl>()) {
    impl_->path = impl_->dir / path_from_utf8(file_name);
    std::error_code ec;
    if (!std::filesystem::copy_file("/bin/sleep", impl_->path, ec)) return;
    std::string arg0 = impl_->path.string();
    char seconds[] = "120";
    char* argv[] = {arg0.data(), seconds, nullptr};
    // argv[0] is the copy's own path.
    if (posix_spawn(&impl_->pid, impl_->path.c_str(), nullptr, nullptr, argv, environ) != 0) impl_->pid = -1;
}

NamedProcess::~NamedProcess() {
    if (impl_->pid > 0) {
        kill(impl_->pid, SIGKILL);
        // Reaps the killed child so that it does not stay behind as a zombie.
        waitpid(impl_->pid, nullptr, 0);
    }
}

bool NamedProcess::started() const { return impl_->pid > 0; }
std::uint32_t NamedProcess::pid() const { return started() ? static_cast<std::uint32_t>(impl_->pid) : 0; }
const std::filesystem::path& NamedProcess::path() const { return impl_->path; }

}  // namespace qm::test
