#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/single_copy.hpp"
#include "support/forward_asks.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

// The program's environment with its settings under `appdata` and no display to open a window on.
std::map<std::string, std::optional<std::string>> without_display(const test::TempDir& appdata) {
    return {{"APPDATA", path_display(appdata.path())}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
}

TEST(WindowMode, RunnerFailurePrintsErrorAndExits1) {
    test::TempDir appdata;
    auto r = test::run_program(test::program_path(), {}, without_display(appdata));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
}

// A start while another copy holds the settings folder asks it forward and ends before any
// window, but a start at sign-in (--minimized) ends quietly, leaving that window where it is;
// the text modes run whatever holds the folder.
TEST(WindowMode, ASecondStartAsksTheFirstForwardAndEnds) {
    test::TempDir appdata;
    const auto env = without_display(appdata);
    auto first = hold_folder(appdata / "Quellmark");
    ASSERT_TRUE(first && *first);
    const auto asked = test::count_forward_asks(**first);
    ASSERT_TRUE(asked);
    const std::string runs = "Quellmark already runs with the settings in " + path_display(appdata / "Quellmark");

    auto quiet = test::run_program(test::program_path(), {"--minimized"}, env);
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, runs + ".\n");
    auto second = test::run_program(test::program_path(), {}, env);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.err, runs + ": its window was brought forward.\n");
    // The one request is the plain start's, which came after.
    EXPECT_TRUE(test::wait_until([&] { return *asked >= 1; }));
    EXPECT_EQ(*asked, 1);

    auto report = test::run_program(test::program_path(), {"--diagnose"}, env);
    EXPECT_EQ(report.exit_code, 0) << report.err;
    EXPECT_NE(report.out, "");
}

// A start that meets the holder closing (its window gone, saving) waits for it to end and then
// opens its own window: here none can open, which it says as a window that failed.
TEST(WindowMode, AStartThatMeetsTheHolderClosingWaitsAndOpens) {
    test::TempDir appdata;
    const auto env = without_display(appdata);
    auto first = hold_folder(appdata / "Quellmark");
    ASSERT_TRUE(first && *first);
    const auto asked = test::count_forward_asks(**first, false);
    ASSERT_TRUE(asked);
    test::ProgramRun second;
    std::atomic<bool> ended{false};
    std::thread start([&] {
        second = test::run_program(test::program_path(), {}, env);
        ended = true;
    });
    EXPECT_TRUE(test::wait_until([&] { return *asked >= 1 || ended; }));
    EXPECT_FALSE(ended) << second.err;
    first->reset();
    start.join();
    EXPECT_EQ(second.exit_code, 1) << second.err;
    EXPECT_EQ(second.err.rfind("Error: ", 0), 0u) << second.err;
}

}  // namespace
}  // namespace qm
