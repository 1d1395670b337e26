#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/fs.hpp"
#include "platform/single_copy.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

bool holds(const Result<std::optional<FolderHold>>& r) { return r.ok() && r->has_value(); }
bool refused(const Result<std::optional<FolderHold>>& r) { return r.ok() && !r->has_value(); }

// The forward requests come through the message loop of the holding thread on Windows.
void pump_messages() {
#ifdef _WIN32
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
#endif
}

TEST(SingleCopy, OneHoldPerFolder) {
    test::TempDir tmp;
    auto first = hold_folder(tmp / "settings");  // made when missing
    ASSERT_TRUE(holds(first)) << (first ? "" : first.error().display());
    EXPECT_TRUE(refused(hold_folder(tmp / "settings")));
    EXPECT_TRUE(refused(hold_folder(tmp / "settings" / "")));
    EXPECT_TRUE(refused(hold_folder(tmp / "settings", 50ms)));
    EXPECT_TRUE(holds(hold_folder(tmp / "other")));
    first->reset();
    EXPECT_TRUE(holds(hold_folder(tmp / "settings")));
}

// Another process holds the folder until it ends, normally or killed; a waiting hold gets it then.
TEST(SingleCopy, AnotherProcessHoldsUntilItEnds) {
    const auto helper = current_exe_path()->parent_path() / path_from_utf8(
#ifdef _WIN32
                                                                "qm_test_hold_folder.exe"
#else
                                                                "qm_test_hold_folder"
#endif
                                                            );
    for (const std::string ending : {"exit", "kill"}) {
        SCOPED_TRACE(ending);
        test::TempDir tmp;
        const auto folder = tmp / "settings";
        test::ProgramRun run;
        std::atomic<bool> ended{false};
        std::thread other([&] {
            run = test::run_program(helper, {path_display(folder), path_display(tmp / "held"), path_display(tmp / "go"), ending});
            ended = true;
        });
        EXPECT_TRUE(test::wait_until([&] { return path_exists(tmp / "held") || ended; }));
        EXPECT_TRUE(refused(hold_folder(folder)));
        EXPECT_FALSE(ended);
        tmp.write("go", "");
        auto after = hold_folder(folder, test::kWaitLimit);
        other.join();
        EXPECT_EQ(run.exit_code, ending == "kill" ? 137 : 0) << run.err;
        EXPECT_TRUE(holds(after));
    }
}

TEST(SingleCopy, ALaterStartAsksTheHolderForward) {
    test::TempDir tmp;
    EXPECT_FALSE(ask_to_come_forward(tmp / "settings"));  // nobody there
    auto hold = hold_folder(tmp / "settings");
    ASSERT_TRUE(holds(hold));
    EXPECT_FALSE(ask_to_come_forward(tmp / "settings"));  // held, not answering yet
    auto asked = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE((*hold)->answer_forward_requests([asked] { ++*asked; }));
    EXPECT_FALSE(ask_to_come_forward(tmp / "other"));
    EXPECT_TRUE(ask_to_come_forward(tmp / "settings"));
    EXPECT_TRUE(test::wait_until([&] { return *asked == 1; }, pump_messages));
    EXPECT_TRUE(ask_to_come_forward(tmp / "settings"));
    EXPECT_TRUE(test::wait_until([&] { return *asked == 2; }, pump_messages));
    hold->reset();
    EXPECT_TRUE(test::wait_until([&] { return !ask_to_come_forward(tmp / "settings"); }));
}

}  // namespace
}  // namespace qm
