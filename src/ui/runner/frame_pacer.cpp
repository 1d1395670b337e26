/*
 * Counts the frames that run without waiting. next() spends one per call, frame_done may add one
 * for an unsettled frame, and a rebaked frame runs at once without spending any.
 */
#include "ui/runner/frame_pacer.hpp"

#include <algorithm>

namespace qm {

FramePacer::Step FramePacer::next(std::chrono::milliseconds requested) {
    if (again_) return {};
    if (eager_ > 0) {
        --eager_;
        return {};
    }
    return {true, requested};
}

void FramePacer::input_seen() {
    eager_ = kFramesAfterInput;
    follow_ups_ = 0;
}

void FramePacer::input_held_back() { eager_ = std::max(eager_, 1); }

void FramePacer::frame_done(Outcome outcome) {
    again_ = outcome == Outcome::FontsRebaked;
    if (again_) return;
    if (outcome == Outcome::Settled) {
        follow_ups_ = 0;
    } else if (eager_ == 0 && follow_ups_ < kMaxFollowUpFrames) {
        eager_ = 1;
        ++follow_ups_;
    }
}

}  // namespace qm
