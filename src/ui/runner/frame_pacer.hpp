// When the window runs its next frame. Idle, it sleeps until input or the time the app asked
// for; input, a frame that changed what is shown and a font rebake run frames at once, with a
// cap so that something changing every frame cannot spin the loop.
#pragma once

#include <chrono>

namespace qm {

class FramePacer {
public:
    // How many frames run without waiting after input: the press, then the release or what it
    // opened. A tap whose press and release came in one wake-up needs both.
    static constexpr int kFramesAfterInput = 2;
    // Frames that changed what is shown run on at once, but no more than this many in a row
    // without input.
    static constexpr int kMaxFollowUpFrames = 4;

    // What to do before the next frame: take the events there are now, or wait for one up to
    // `timeout`.
    struct Step {
        bool wait = false;
        std::chrono::milliseconds timeout{0};
        bool operator==(const Step&) const = default;
    };

    // How a frame ended.
    enum class Outcome {
        Settled,       // shown, and looks as the one before it
        Unsettled,     // shown, and changed or opened something that shows in the next one
        FontsRebaked,  // drew fonts not baked yet: not shown, made again at once
    };

    // Before a frame; `requested` is the time the last frame asked the next one to run by.
    Step next(std::chrono::milliseconds requested);
    // Pointer, key, text or focus events came in while waiting.
    void input_seen();
    // Input was held back for the following frame (a key changes once a frame).
    void input_held_back();
    void frame_done(Outcome outcome);

private:
    int eager_ = kFramesAfterInput;  // frames still to run without waiting; the first ones show the window
    int follow_ups_ = 0;             // frames in a row run at once for a change
    bool again_ = false;             // the last frame was not shown: run the next one at once
};

}  // namespace qm
