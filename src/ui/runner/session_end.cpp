/*
 * Decides each end signal's step from its time since the first one arrived.
 */
#include "ui/runner/session_end.hpp"

namespace qm {

EndSignals::Step EndSignals::on_signal(std::chrono::steady_clock::time_point now) {
    if (!first_) {
        first_ = now;
        return Step::Close;
    }
    // A signal 3 s after the first gives Wait; one at 5 s or later gives EndNow.
    return now - *first_ < kEndSignalGrace ? Step::Wait : Step::EndNow;
}

}  // namespace qm
