// When the window runs its next frame: at once (p) or after waiting for events up to the time
// the last frame asked for (w), for the events and frame outcomes the runner reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/runner/frame_pacer.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Outcome = FramePacer::Outcome;

// One frame: what came in before it (i: input seen, h: input held back for the next frame),
// then how it ended (s: settled, u: unsettled, f: fonts rebaked).
struct Frame {
    std::string in;
    char outcome;
};

TEST(FramePacer, DecidesEachFrameAsTheWindowLoopDid) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::string expected;  // before each frame: p or w
    };
    const Frame idle{"", 's'}, changed{"", 'u'}, typed{"i", 's'}, typed_changed{"i", 'u'}, rebaked{"", 'f'};
    const std::vector<Case> cases = {
        {"the first frames show the window, then it waits", {idle, idle, idle, idle}, "ppwww"},
        {"input runs the press and the frame after it at once", {idle, idle, idle, typed, idle, idle, idle},
         "ppwwppww"},
        {"a change shows in the next frame", {idle, idle, changed, idle, idle}, "ppwpww"},
        {"a change every frame runs on four frames, then waits",
         {idle, idle, changed, changed, changed, changed, changed, changed, changed}, "ppwppppwww"},
        {"a settled frame starts the count of follow-ups again",
         {idle, idle, changed, changed, changed, idle, changed, changed, changed, changed, changed, changed},
         "ppwpppwppppww"},
        {"input starts the count of follow-ups again",
         {idle, idle, changed, changed, changed, changed, changed, typed_changed, changed, changed, changed, changed,
          changed, changed, changed},
         "ppwppppwppppppww"},
        {"held-back input runs the next frame at once", {idle, idle, {"h", 's'}, idle, idle}, "ppwpww"},
        {"held-back input after input keeps both eager frames", {idle, idle, {"ih", 's'}, idle, idle, idle},
         "ppwppww"},
        {"a change while eager frames remain adds none", {typed_changed, changed, changed, idle}, "ppppw"},
        {"a rebaked frame is made again at once", {idle, idle, rebaked, rebaked, idle, idle}, "ppwppww"},
        {"a rebake does not use up the first frames", {rebaked, idle, idle, idle}, "pppww"},
        {"a rebaked frame is no follow-up", {idle, idle, changed, rebaked, changed, changed, changed, changed},
         "ppwpppppw"},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        std::string got;
        for (const Frame& f : c.frames) {
            const FramePacer::Step step = pacer.next(250ms);
            got += step.wait ? 'w' : 'p';
            if (step.wait) { EXPECT_EQ(step.timeout, 250ms) << c.name; }
            if (f.in.find('i') != std::string::npos) pacer.input_seen();
            if (f.in.find('h') != std::string::npos) pacer.input_held_back();
            pacer.frame_done(f.outcome == 'u'   ? Outcome::Unsettled
                             : f.outcome == 'f' ? Outcome::FontsRebaked
                                                : Outcome::Settled);
        }
        got += pacer.next(250ms).wait ? 'w' : 'p';
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qm
