#include "support/game_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace qm::test {

// The game's native Linux binary is "cs2"; a copy of sleep under that name stands in.
struct RunningGame::Impl {
    TempDir dir;
    pid_t pid = -1;
};

RunningGame::RunningGame() : impl_(std::make_unique<Impl>()) {
    const std::filesystem::path game = impl_->dir / "cs2";
    std::error_code ec;
    if (!std::filesystem::copy_file("/bin/sleep", game, ec)) return;
    std::string arg0 = game.string();
    char seconds[] = "120";
    char* argv[] = {arg0.data(), seconds, nullptr};
    if (posix_spawn(&impl_->pid, game.c_str(), nullptr, nullptr, argv, environ) != 0) impl_->pid = -1;
}

RunningGame::~RunningGame() {
    if (impl_->pid > 0) {
        kill(impl_->pid, SIGKILL);
        waitpid(impl_->pid, nullptr, 0);
    }
}

bool RunningGame::started() const { return impl_->pid > 0; }

}  // namespace qm::test
