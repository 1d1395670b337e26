/*
 * Implements the poisoning lock around the shared watcher state and the activity log's
 * insert-then-trim.
 */
#include "watcher.hpp"

#include <exception>

#include "core/local_time.hpp"
#include "core/job.hpp"

namespace qm {

WatcherShared::Guard::Guard(WatcherShared& s)
    : shared_(s), lock_(s.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {
    if (shared_.poisoned_) fatal("watcher state poisoned");
}

WatcherShared::Guard::~Guard() {
    // Comparing against the count taken at construction poisons only for an exception thrown while
    // this guard was held. The destructor body runs before lock_ is released, so the flag is set
    // under the mutex.
    if (std::uncaught_exceptions() > exceptions_at_entry_) shared_.poisoned_ = true;
}

std::shared_ptr<WatcherShared> new_watcher_shared() { return std::make_shared<WatcherShared>(); }

void push_activity_line(WatcherShared& shared, std::string line) {
    auto state = shared.lock();
    state->log.push_front(std::move(line));
    while (state->log.size() > kActivityLogLines) state->log.pop_back();
}

void log_activity(const std::shared_ptr<WatcherShared>& shared, std::string message) {
    log_activity_str(shared, message);
}

void log_activity_str(const std::shared_ptr<WatcherShared>& shared, std::string_view message) {
    // The time is read before the lock is taken: nothing slow happens under it.
    std::string line = format_local(local_now(), "%H:%M:%S");
    line += "  ";
    line += message;
    push_activity_line(*shared, std::move(line));
}

}  // namespace qm
