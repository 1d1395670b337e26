/*
 * Runs the process check on a detached job and hands the answer back through a channel. ask()
 * opens that channel and stamps checked_at_, while start() and poll() decide when to ask. Only
 * poll() moves an answer into running_. answer_ stays set until its answer is taken, so at most
 * one question is under way.
 */
#include "steam/game_probe.hpp"

#include <string>

#include "steam/game_files.hpp"

namespace qm {

void GameProbe::poll(Clock::time_point now, const IsRunning& is_running, const Repaint& repaint) {
    if (answer_) {
        if (std::optional<bool> running = answer_->try_recv()) {
            running_ = *running;
            answer_.reset();
        }
    }
    // The wait counts from when the last question was asked, not answered; at exactly 2 s it is
    // not yet due.
    if (answer_ || now - checked_at_ <= std::chrono::seconds(2)) return;
    ask(now, is_running, repaint);
}

void GameProbe::start(Clock::time_point now, const IsRunning& is_running, const Repaint& repaint) {
    if (!answer_) ask(now, is_running, repaint);
}

void GameProbe::ask(Clock::time_point now, const IsRunning& is_running, const Repaint& repaint) {
    auto ends = Channel<bool>::make();
    Channel<bool>::Sender tx = std::move(ends.first);
    answer_ = std::move(ends.second);
    checked_at_ = now;
    // A frame of its own only when the answer changes what the window shows.
    spawn_detached([tx, repaint, probe = is_running, was = running_] {
        const bool running = probe(kCs2Process);
        tx.send(running);
        if (running != was && repaint) repaint->request();
    }, [tx, was = running_](std::string) { tx.send(was); });  // unknown: as before, asked again soon
}

}  // namespace qm
