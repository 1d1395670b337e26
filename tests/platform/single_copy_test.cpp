/*
 * Tests the single-instance hold on a settings folder. hold_folder returns a Result whose value is
 * an optional FolderHold: it is empty when another holder already has the folder, and resetting
 * the hold frees the folder. The tests vary how the folder is spelt or reached, what lies at the
 * lock file's name, and whether the holder is another process that exits or is killed. They also
 * cover the forward channel through which ask_to_come_forward reaches the current holder. On
 * Windows the asks reach the holder through its thread's message loop, so waits here pump
 * messages; elsewhere the asks go through a FIFO named quellmark.forward inside the folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "core/fs.hpp"
#include "core/handle.hpp"
#ifdef _WIN32
#include "core/windows/links.hpp"
#endif
#include "platform/single_copy.hpp"
#include "support/forward_asks.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
#ifdef _WIN32
using test::LinkMade;
#endif

// True only for a successful call that returned a hold; a failed call is neither held nor refused,
// so it fails both checks.
bool holds(const Result<std::optional<FolderHold>>& r) { return r.ok() && r->has_value(); }
bool refused(const Result<std::optional<FolderHold>>& r) { return r.ok() && !r->has_value(); }

// The forward requests come through the message loop of the holding thread on Windows.
void pump_messages() {
#ifdef _WIN32
    // PeekMessageW with PM_REMOVE never blocks, so the loop ends once the queue is empty and
    // wait_until can keep polling between rounds.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
#endif
}

TEST(SingleCopy, OneHoldPerFolder) {
    test::TempDir tmp;
    // The hold is kept in `first` until the reset below; every other call in this test is measured
    // against it.
    auto first = hold_folder(tmp / "settings");  // made when missing
    ASSERT_TRUE(holds(first)) << (first ? "" : first.error().display());
    // A second hold from the same process is refused as well, including through a trailing
    // separator.
    EXPECT_TRUE(refused(hold_folder(tmp / "settings")));
    EXPECT_TRUE(refused(hold_folder(tmp / "settings" / "")));
    // Waiting 50ms still ends refused because `first` is held throughout.
    EXPECT_TRUE(refused(hold_folder(tmp / "settings", 50ms)));
    // Holds are per folder, so an unrelated folder is taken while "settings" stays held.
    EXPECT_TRUE(holds(hold_folder(tmp / "other")));
    // Resetting the optional destroys the FolderHold and releases the folder, so the next call
    // gets it.
    first->reset();
    EXPECT_TRUE(holds(hold_folder(tmp / "settings")));
}

// The folder is held however it is spelt or reached, and whatever stands at the lock file's
// name (a dotfiles manager links every file of the folder).
TEST(SingleCopy, TheFolderIsHeldHoweverItIsReached) {
    test::TempDir tmp;
    const fs::path folder = tmp / "settings folder";
    ASSERT_TRUE(create_dir_all(folder));
    struct Case {
        std::string name;
        fs::path spelling;
    };
    // Each spelling names the same folder by a different path; "from beside" goes through x and
    // back up with "..".
    std::vector<Case> cases = {{"the path", folder}, {"with a dot", folder / "."}, {"from beside", tmp / "x" / ".." / "settings folder"}};
    // x has to exist for "x/.." to resolve to the folder.
    ASSERT_TRUE(create_dir_all(tmp / "x"));
#ifdef _WIN32
    // The link case is added only when make_link made a link of some kind.
    if (test::make_link(tmp / "link", folder) != LinkMade::None) cases.push_back({"a link to it", tmp / "link"});
    std::wstring short_name(MAX_PATH, L'\0');
    // GetShortPathNameW returns the length without the terminator, or 0 on failure, so a failure
    // leaves the string empty and the case is skipped; it is also skipped when the short name
    // equals the long one.
    short_name.resize(GetShortPathNameW(folder.c_str(), short_name.data(), MAX_PATH));
    if (!short_name.empty() && fs::path(short_name).filename() != folder.filename())
        cases.push_back({"its short name", fs::path(short_name)});
    // A drive letter for its parent, as subst makes one.
    const std::wstring drive = [] {
        // Takes the first letter from Q to Y that has no root directory, i.e. one not in use; when
        // all are taken the lambda returns an empty string and the drive case is dropped.
        for (wchar_t d = L'Q'; d <= L'Y'; ++d)
            if (GetDriveTypeW((std::wstring(1, d) + L":\\").c_str()) == DRIVE_NO_ROOT_DIR) return std::wstring(1, d) + L":";
        return std::wstring();
    }();
    const bool substituted = !drive.empty() && DefineDosDeviceW(DDD_RAW_TARGET_PATH, drive.c_str(),
                                                                (L"\\??\\" + tmp.path().wstring()).c_str());
    // The case is added only if the mapped path actually shows the folder.
    if (substituted && path_is_dir(drive + L"\\settings folder"))
        cases.push_back({"a drive for its parent", fs::path(drive + L"\\settings folder")});
#else
    fs::create_symlink(folder, tmp / "link");
    cases.push_back({"a link to it", tmp / "link"});
#endif
    // At the lock file's name: nothing, a folder, a link to a file elsewhere.
    std::vector<std::string> at_lock_name = {"nothing", "a folder"};
#ifndef _WIN32
    at_lock_name.push_back("a link");
#endif
    // Every spelling is checked again for each thing standing at the lock file's name.
    for (const std::string& at_lock : at_lock_name) {
        SCOPED_TRACE(at_lock);
        (void)remove_dir_all(folder / "quellmark.lock");
        if (at_lock == "a folder") {
            ASSERT_TRUE(create_dir_all(folder / "quellmark.lock"));
        }
#ifndef _WIN32
        // A link pointing to a file outside the folder, the way a dotfiles manager would leave it.
        if (at_lock == "a link") fs::create_symlink(tmp.write("dotfiles-lock", ""), folder / "quellmark.lock");
#endif
        auto first = hold_folder(folder);
        ASSERT_TRUE(holds(first)) << (first ? "" : first.error().display());
        for (const Case& c : cases) {
            // While the folder is held by its plain path, every other spelling is refused.
            EXPECT_TRUE(refused(hold_folder(c.spelling))) << c.name;
        }
        first->reset();
        for (const Case& c : cases) {
            // `by` stays alive through the next check, so a hold taken through any spelling must
            // block the plain path; it is released when the loop moves on.
            auto by = hold_folder(c.spelling);
            EXPECT_TRUE(holds(by)) << c.name;
            EXPECT_TRUE(refused(hold_folder(folder))) << c.name;
        }
    }
#ifdef _WIN32
    // The drive mapping is removed only when this test defined it.
    if (substituted) DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
#endif
}

// Another process holds the folder until it ends, normally or killed; a waiting hold gets it then.
TEST(SingleCopy, AnotherProcessHoldsUntilItEnds) {
    // The helper program is looked for beside the test executable.
    const auto helper = current_exe_path()->parent_path() / path_from_utf8(
#ifdef _WIN32
                                                                "qm_test_hold_folder.exe"
#else
                                                                "qm_test_hold_folder"
#endif
                                                            );
    // The helper's hold must end both when it exits normally and when it is killed.
    for (const std::string ending : {"exit", "kill"}) {
        SCOPED_TRACE(ending);
        test::TempDir tmp;
        const auto folder = tmp / "settings";
        test::ProgramRun run;
        std::atomic<bool> ended{false};
        std::thread other([&] {
            // The helper gets the folder, a file it creates once it holds the folder, a file it
            // waits for before ending, and how it should end.
            run = test::run_program(helper, {path_display(folder), path_display(tmp / "held"), path_display(tmp / "go"), ending});
            ended = true;
        });
        // `ended` also ends the wait, so a helper that fails early does not use up the whole wait
        // limit.
        EXPECT_TRUE(test::wait_until([&] { return path_exists(tmp / "held") || ended; }));
        EXPECT_TRUE(refused(hold_folder(folder)));
        // The helper is still running and holding, which is why the hold just above was refused.
        EXPECT_FALSE(ended);
        tmp.write("go", "");
        // Called before join, so this waiting hold has to pick the folder up as soon as the
        // helper's hold goes.
        auto after = hold_folder(folder, test::kWaitLimit);
        other.join();
        // The test expects 137 from the killed run and 0 from the normal exit.
        EXPECT_EQ(run.exit_code, ending == "kill" ? 137 : 0) << run.err;
        EXPECT_TRUE(holds(after));
    }
}

// Whatever a holder that was closed or killed left at the FIFO's name, the next holder answers.
TEST(SingleCopy, ALaterStartAsksTheHolderForward) {
    test::TempDir tmp;
    const fs::path folder = tmp / "settings";
    // With no holder at all, the answer is none.
    EXPECT_EQ(ask_to_come_forward(folder), ForwardAnswer::none);  // nobody there
    // The second round meets the FIFO left behind by the first round's holder, which was reset.
    for (const std::string left : {"nothing", "the FIFO of a holder closed", "a file"}) {
        SCOPED_TRACE(left);
        auto hold = hold_folder(folder);
        ASSERT_TRUE(holds(hold));
        // Puts a regular file at the FIFO's name after the hold was taken.
        if (left == "a file") tmp.write("settings/quellmark.forward", "x");
        // The folder is held, but nothing answers until count_forward_asks starts serving the
        // hold.
        EXPECT_EQ(ask_to_come_forward(folder), ForwardAnswer::none);  // held, not answering yet
        // Returns a counter of the asks the holder has taken; it is read through `*asked` below.
        const auto asked = test::count_forward_asks(**hold);
        ASSERT_TRUE(asked);
        // An ask for a folder nobody holds gets none, whatever goes on with "settings".
        EXPECT_EQ(ask_to_come_forward(tmp / "other"), ForwardAnswer::none);
        EXPECT_EQ(ask_to_come_forward(folder, test::kWaitLimit), ForwardAnswer::came_forward);
        // Messages are pumped so that on Windows the ask reaches the holder and is counted.
        EXPECT_TRUE(test::wait_until([&] { return *asked == 1; }, pump_messages));
        EXPECT_EQ(ask_to_come_forward(folder, test::kWaitLimit), ForwardAnswer::came_forward);
        EXPECT_TRUE(test::wait_until([&] { return *asked == 2; }, pump_messages));
        hold->reset();
        // Polled because the holder may take a moment to go; after that, asks get none again.
        EXPECT_TRUE(test::wait_until([&] { return ask_to_come_forward(folder) == ForwardAnswer::none; }));
    }
}

#ifndef _WIN32
// A writer flooding the FIFO asks many times at once: that is one request.
TEST(SingleCopy, ManyAsksAtOnceAreOneRequest) {
    test::TempDir tmp;
    auto hold = hold_folder(tmp / "settings");
    ASSERT_TRUE(holds(hold));
    const auto asked = test::count_forward_asks(**hold);
    ASSERT_TRUE(asked);
    // O_NONBLOCK makes opening the write end fail at once when no reader has the FIFO open,
    // instead of blocking, so the assertion below checks that the holder is reading.
    const UniqueFd fifo(::open((tmp / "settings" / "quellmark.forward").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(fifo);
    // 4000 bytes stays under Linux's 4096-byte PIPE_BUF, so the write goes into the FIFO whole and
    // at once.
    const std::string asks(4000, '\1');
    ASSERT_EQ(::write(fifo.get(), asks.data(), asks.size()), static_cast<ssize_t>(asks.size()));
    EXPECT_TRUE(test::wait_until([&] {
        int queued = -1;
        // FIONREAD on the FIFO reports the bytes still queued; 0 means the holder has drained all
        // 4000.
        return ::ioctl(fifo.get(), FIONREAD, &queued) == 0 && queued == 0;
    }));
    // All of those bytes, read together, count as a single ask.
    EXPECT_EQ(*asked, 1);
}
#endif

// A holder whose window is closing takes no ask: the asker hears so, and waits for it to end.
TEST(SingleCopy, AHolderClosingSaysSo) {
    test::TempDir tmp;
    auto hold = hold_folder(tmp / "settings");
    ASSERT_TRUE(holds(hold));
    // Here the test expects the counted holder to answer an ask with closing, not came_forward.
    const auto asked = test::count_forward_asks(**hold, false);
    ASSERT_TRUE(asked);
    std::atomic<bool> answered{false};
    ForwardAnswer answer = ForwardAnswer::none;
    std::thread asker([&] {
        answer = ask_to_come_forward(tmp / "settings", test::kWaitLimit);
        answered = true;
    });
    // Waits until the holder has seen the ask, or until the asker has already returned.
    EXPECT_TRUE(test::wait_until([&] { return *asked >= 1 || answered; }, pump_messages));
    // Gone: the ask ends with it.
    hold->reset();
    // Joined only after the reset: the asker's wait ends when the hold goes.
    asker.join();
    EXPECT_EQ(answer, ForwardAnswer::closing);
}

}  // namespace
}  // namespace qm
