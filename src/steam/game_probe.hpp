// Whether the game runs, asked every 2 s on a job thread: listing the processes takes
// milliseconds, a hitch in the window every time. The answer is taken in the first poll after
// it came.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "core/job.hpp"

namespace qm {

class GameProbe {
public:
    using Clock = std::chrono::steady_clock;
    // Asks the system whether a process of that name runs.
    using IsRunning = std::function<bool(std::string_view exe)>;

    // The first question is due 2 s after `now`, unless start() asks it sooner.
    explicit GameProbe(Clock::time_point now = {}) : checked_at_(now) {}

    // Takes an answer that came; asks again when the last question is over 2 s old and none
    // is under way.
    void poll(Clock::time_point now, const IsRunning& is_running, const Repaint& repaint);
    // Asks now unless a question is under way.
    void start(Clock::time_point now, const IsRunning& is_running, const Repaint& repaint);

    // The last answer (false until one came).
    bool running() const { return running_; }
    // When the last question was asked.
    Clock::time_point checked_at() const { return checked_at_; }

private:
    void ask(Clock::time_point now, const IsRunning& is_running, const Repaint& repaint);

    Clock::time_point checked_at_;
    std::optional<Channel<bool>::Receiver> answer_;  // the question under way, if one is
    bool running_ = false;
};

}  // namespace qm
