#include <gtest/gtest.h>

#include "ui/runner/session_end.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

// A logout's SIGTERM and SIGHUP at once, or more signals while the close saves, leave the
// close to finish; one that comes after the grace ends the process.
TEST(EndSignals, TheFirstClosesRepeatsWaitUntilTheGraceIsOver) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    struct Case {
        std::chrono::milliseconds after_first;
        EndSignals::Step step;
    };
    const Case cases[] = {
        {0ms, EndSignals::Step::Close},
        {0ms, EndSignals::Step::Wait},
        {kEndSignalGrace - 1ms, EndSignals::Step::Wait},
        {kEndSignalGrace, EndSignals::Step::EndNow},
        {kEndSignalGrace + 1h, EndSignals::Step::EndNow},
    };
    EndSignals signals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after_first.count());
        EXPECT_EQ(signals.on_signal(t0 + c.after_first), c.step);
    }
}

}  // namespace
}  // namespace qm
