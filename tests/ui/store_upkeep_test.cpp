#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app_fixture.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

// What the start-up clean-up went through, shared with its job (which may outlive the test).
struct Pass {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false, finished = false;
};

class StoreUpkeepTest : public test::AppFixture {
protected:
    std::shared_ptr<Pass> pass = std::make_shared<Pass>();
    AppSeams seams() override {
        AppSeams s = AppFixture::seams();
        s.remove_snapshot_leftovers = [pass = pass] {
            std::unique_lock lk(pass->m);
            pass->entered = true;
            pass->cv.notify_all();
            pass->cv.wait_for(lk, test::kWaitLimit, [&] { return pass->released; });
            pass->finished = true;
        };
        return s;
    }
    bool finished() {
        std::lock_guard lk(pass->m);
        return pass->finished;
    }
};

// Closing the window while the start-up clean-up runs waits for it, as for a write: the
// process never ends under it (it holds the store's lock).
TEST_F(StoreUpkeepTest, ClosingWaitsForTheStartUpCleanUp) {
    open(Tab::Configs);
    ASSERT_TRUE(frames_until([&] {
        std::lock_guard lk(pass->m);
        return pass->entered;
    }));
    // It is among the writes the closing waits for, once the list's reading has gone.
    ASSERT_TRUE(frames_until([&] { return app->account_writes.size() == 1; }));
    // Let go only by the close itself, as it begins to wait: a close that does not wait ends
    // with the clean-up still held.
    app->seams.close_waits_for_write = [pass = pass] {
        {
            std::lock_guard lk(pass->m);
            pass->released = true;
        }
        pass->cv.notify_all();
    };
    destroy();
    EXPECT_TRUE(finished());
}

}  // namespace
}  // namespace qm
