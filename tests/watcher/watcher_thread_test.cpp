/*
 * Tests the watcher loop through WatcherSeams, where every outside dependency is replaced by a
 * lambda. WatcherLoopTest drives WatcherRun::main on the test thread with a scripted wait
 * function. Each Step runs its world change and then either delivers a message or times out,
 * advancing a fake clock by the requested wait; when the script runs out, Stop is returned.
 * Vibrance writes go to a FakeDriver, which the tests inspect for levels, writes, reads and
 * refreshes. WatcherAutoRestoreTest runs check() against a real snapshot store for Steam account
 * switches. The last test spawns the real thread and stops it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <set>

#include "snapshots/fixture.hpp"
#include "fakes/fake_vibrance.hpp"
#include "core/text.hpp"
#include "platform/system.hpp"
#include "settings/config.hpp"
#include "watcher/watcher.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

using test::FakeBackend;
using test::FakeDriver;

using namespace std::chrono_literals;
using TimePoint = WatcherSeams::TimePoint;

const std::string kLeft = "\\\\.\\DISPLAY1";
const std::string kRight = "\\\\.\\DISPLAY2";

// Enabled settings with a 50% desktop level and a 250 ms poll. The default single rule gives
// cs2.exe 80%.
VibranceSettings vibrance_on(std::vector<VibranceRule> rules = {{"cs2.exe", 80, true}}) {
    VibranceSettings v;
    v.enabled = true;
    v.desktop_percent = 50;
    v.poll_ms = 250;
    v.rules = std::move(rules);
    return v;
}

// The log's messages, oldest first, without the time of day.
std::vector<std::string> messages(WatcherShared& shared) {
    auto g = shared.lock();
    std::vector<std::string> out;
    // Walks the newest-first log backwards to get the oldest first, and substr(10) drops the
    // "HH:MM:SS  " prefix.
    for (auto it = g->log.rbegin(); it != g->log.rend(); ++it) out.push_back(it->substr(10));
    return out;
}

// One wake-up of the loop: `before` runs first (the world changes), then the wait ends with
// the message, or times out (the clock moves on by the wait) when there is none.
struct Step {
    // Runs inside the wait, before the wait returns, so it sees the results of the previous
    // wake-up and can change what the next one observes.
    std::function<void()> before;
    // When set, the wait returns this message without moving the clock; when empty, the wait times
    // out.
    std::optional<WatcherMsg> msg;
};

// Each seam reads a fixture field at call time, so a test changes the foreground, the Steam state
// or the open result by assigning the field between steps.
class WatcherLoopTest : public ::testing::Test {
protected:
    std::shared_ptr<WatcherShared> shared = new_watcher_shared();
    std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>();
    std::optional<std::string> open_error;
    std::optional<Foreground> fg;
    std::optional<uint32_t> active;
    std::optional<std::filesystem::path> steam_dir;
    std::vector<SteamAccount> accounts;
    // Only the scripted timeouts move this clock, so elapsed time is exactly the sum of the waits
    // that timed out.
    TimePoint clock{std::chrono::hours(1)};
    // Records every timeout the loop asks for, in order, so tests can check which poll interval
    // was in force.
    std::vector<std::chrono::milliseconds> waits;

    WatcherLoopTest() {
        // Both displays start at 0 in 0..63, which is 50%, the desktop level of vibrance_on, so
        // neither needs a write at the desktop level.
        driver->displays = {{kLeft, 0, 0, 63}, {kRight, 0, 0, 63}};
    }

    WatcherSeams seams() {
        WatcherSeams s;
        // The FakeBackend shares driver with the fixture, so levels written by the watcher are
        // visible to the test after each step.
        s.open_backend = [this]() -> Result<std::unique_ptr<VibranceBackend>> {
            if (open_error) return Error(*open_error);
            return std::unique_ptr<VibranceBackend>(std::make_unique<FakeBackend>(driver));
        };
        s.foreground = [this] { return fg; };
        s.read_active_steam_user = [this] { return active; };
        s.find_steam_dir = [this] { return steam_dir; };
        s.list_steam_accounts = [this](const std::filesystem::path&) { return accounts; };
        s.now = [this] { return clock; };
        return s;
    }

    WatcherRun make(VibranceSettings v = vibrance_on(), AutoRestoreSettings ar = {}, std::vector<GameDef> games = {}) {
        return WatcherRun(shared, std::move(v), std::move(ar), std::move(games), seams());
    }

    // Runs the whole thread body on this thread; the script ending stops it.
    void run(WatcherRun& w, std::vector<Step> steps) {
        std::deque<Step> script(steps.begin(), steps.end());
        // After the last step the wait returns Stop, and the loop's end-of-run reset is therefore
        // part of every run; final expectations see the levels after that reset.
        w.main([&](std::chrono::milliseconds timeout) -> std::optional<WatcherMsg> {
            waits.push_back(timeout);
            if (script.empty()) return WatcherMsg{WatcherMsg::Stop{}};
            Step s = std::move(script.front());
            script.pop_front();
            if (s.before) s.before();
            if (s.msg) return std::move(s.msg);
            // A timeout advances the clock by exactly the requested wait, which is what makes the
            // two-second display re-read land on a known wake-up.
            clock += timeout;
            return std::nullopt;
        });
    }
    static Step tick(std::function<void()> before = {}) { return {std::move(before), std::nullopt}; }
    static Step msg(WatcherMsg m) { return {{}, std::move(m)}; }

    std::vector<std::string> log() { return messages(*shared); }
};

TEST(WatcherPollInterval, IsLimitedTo50To5000Ms) {
    // Values below 50 ms are raised to 50 and values above 5000 ms are lowered to 5000; UINT64_MAX
    // gives 5000 without overflowing.
    const std::pair<uint64_t, int64_t> cases[] = {{0, 50}, {49, 50}, {50, 50}, {250, 250}, {5000, 5000},
                                                  {10000, 5000}, {UINT64_MAX, 5000}};
    for (auto [in, out] : cases) EXPECT_EQ(watcher_poll_interval(in).count(), out) << in;
}

TEST_F(WatcherLoopTest, FocusedRuleGetsItsMonitorAndEverythingElseTheDesktopLevel) {
    auto w = make();
    // The program and monitor are spelled differently from the rule and the driver's display, so
    // both matches must ignore ASCII case.
    fg = Foreground{"CS2.EXE", "\\\\.\\display1"};
    run(w, {tick([&] {
                 // Started: backend ready, displays published at the first check.
                 auto g = shared->lock();
                 EXPECT_EQ(g->backend_status, BackendStatus::ready("NVIDIA"));
                 EXPECT_EQ(g->displays.size(), 2u);
             }),
             tick([&] {
                 // 80% of 0..63 is 0.6 × 63 = 37.8, which rounds to 38.
                 EXPECT_EQ(driver->level(kLeft), 38);  // 80 % of 0..63
                 EXPECT_EQ(driver->level(kRight), 0);
                 auto g = shared->lock();
                 ASSERT_TRUE(g->focused);
                 // The focused record keeps the foreground's own spelling, not the rule's or the
                 // driver's.
                 EXPECT_EQ(*g->focused, (FocusedProgram{"CS2.EXE", "\\\\.\\display1", 80}));
                 fg = Foreground{"explorer.exe", kLeft};
             }),
             tick([&] {
                 EXPECT_EQ(driver->level(kLeft), 0);
                 auto g = shared->lock();
                 EXPECT_FALSE(g->focused);
                 EXPECT_EQ(g->foreground, (Foreground{"explorer.exe", kLeft}));
             })});
    // The display already at the desktop level was never written; the same focus twice logs once.
    EXPECT_EQ(driver->writes, (std::vector<std::pair<std::string, int32_t>>{{kLeft, 38}, {kLeft, 0}}));
    EXPECT_EQ(log(), (std::vector<std::string>{"CS2.EXE focused on \\\\.\\display1 \xE2\x86\x92 80%",
                                               "CS2.EXE lost focus \xE2\x86\x92 desktop level"}));
}

// A rule of 150 % (a hand-edited config.toml) sets the highest level, and the log says 100 %.
TEST_F(WatcherLoopTest, ARuleAboveTheTopLogsTheLevelApplied) {
    Config c = default_config();
    c.vibrance.enabled = true;
    c.vibrance.rules = {{"cs2.exe", 150, true}};
    auto text = config_to_toml(c);
    ASSERT_TRUE(text);
    ConfigParseResult read = parse_config(*text);
    ASSERT_TRUE(read.config);
    ASSERT_EQ(read.config->vibrance.rules.at(0).percent, 150);
    auto w = make(read.config->vibrance);
    fg = Foreground{"cs2.exe", kLeft};
    run(w, {tick(), tick([&] { EXPECT_EQ(driver->level(kLeft), 63); })});
    EXPECT_EQ(log(), (std::vector<std::string>{"cs2.exe focused on \\\\.\\DISPLAY1 \xE2\x86\x92 100%"}));
}

TEST_F(WatcherLoopTest, FirstEnabledMatchingRuleDecidesEvenOffTheNvidiaDisplays) {
    struct Case {
        const char* what;
        std::vector<VibranceRule> rules;
        std::string monitor;
        int32_t left;  // level of the left display afterwards
        bool focused;
    };
    const Case cases[] = {
        {"first of two rules", {{"game.exe", 70, true}, {"GAME.exe", 100, true}}, kLeft, 25, true},
        {"disabled rule skipped", {{"game.exe", 70, false}, {"game.exe", 100, true}}, kLeft, 63, true},
        {"monitor not driven by NVIDIA", {{"game.exe", 100, true}}, "\\\\.\\DISPLAY9", 0, false},
        {"no rule", {{"other.exe", 100, true}}, kLeft, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh log and driver state, because the previous case's run wrote
        // levels and log lines.
        shared = new_watcher_shared();
        driver->displays = {{kLeft, 0, 0, 63}, {kRight, 0, 0, 63}};
        fg = Foreground{"game.exe", c.monitor};
        auto w = make(vibrance_on(c.rules));
        run(w, {tick(), tick([&] {
                    EXPECT_EQ(driver->level(kLeft), c.left);
                    EXPECT_EQ(driver->level(kRight), 0);
                    EXPECT_EQ(shared->lock()->focused.has_value(), c.focused);
                })});
    }
}

TEST_F(WatcherLoopTest, SwitchingVibranceOffPutsChangedDisplaysBackAtTheNewDesktopLevel) {
    auto w = make();
    fg = Foreground{"cs2.exe", kLeft};
    VibranceSettings off = vibrance_on();
    off.enabled = false;
    off.desktop_percent = 60;
    off.poll_ms = 0;
    // The messages in the script are the third wake-up, so waits.at(3) is the first wait after the
    // settings change.
    run(w, {tick(), tick([&] { EXPECT_EQ(driver->level(kLeft), 38); }), msg({WatcherMsg::Vibrance{off}}), tick([&] {
                 // Reset when the message arrived: every display the watcher had set.
                 EXPECT_EQ(driver->level(kLeft), 13);
                 EXPECT_EQ(driver->level(kRight), 13);
                 EXPECT_TRUE(w.applied().empty());
                 EXPECT_FALSE(shared->lock()->focused);
             })});
    EXPECT_EQ(log(), (std::vector<std::string>{"cs2.exe focused on \\\\.\\DISPLAY1 \xE2\x86\x92 80%"}));
    // The new settings' interval is used from the wake-up after the message on.
    EXPECT_EQ(waits.at(3), 50ms);
}

TEST_F(WatcherLoopTest, ChangedRuleTakesEffectAtTheSameWakeUp) {
    auto w = make();
    fg = Foreground{"cs2.exe", kLeft};
    // The rule message arrives with the foreground unchanged, and the next step's check already
    // sees 100%, that is 63.
    run(w, {tick(), msg({WatcherMsg::Vibrance{vibrance_on({{"cs2.exe", 100, true}})}}),
            tick([&] { EXPECT_EQ(driver->level(kLeft), 63); })});
}

TEST_F(WatcherLoopTest, RereadsDisplaysEveryTwoSecondsAndPutsBackOutsideChanges) {
    auto w = make();
    fg = Foreground{"cs2.exe", kLeft};
    std::vector<Step> steps;
    // Another tool changes the level after the first wake-up; 250 ms wake-ups.
    steps.push_back(tick([&] {}));
    // An outside tool sets 10. The watcher does not re-read at each wake-up, so it leaves 10 in
    // place until the next re-read.
    steps.push_back(tick([&] { driver->displays[0].current = 10; }));
    // With 250 ms waits, eight timed-out wake-ups add up to 2 s. Reads stay at 1 (the start) until
    // then.
    for (int i = 0; i < 6; ++i) steps.push_back(tick([&] { EXPECT_EQ(driver->level(kLeft), 10); }));
    steps.push_back(tick([&] {
        // The check at the 8th wake-up (2 s) saw the change; this wake-up puts it back.
        EXPECT_EQ(driver->reads, 2);
    }));
    steps.push_back(tick([&] { EXPECT_EQ(driver->level(kLeft), 38); }));
    run(w, std::move(steps));
    // The last two wake-ups bring the clock to 2.5 s, short of the next two-second re-read, so
    // reads stays at 2.
    EXPECT_EQ(driver->reads, 2);
}

TEST_F(WatcherLoopTest, LongPollRunsTheCheckAtEveryWakeUp) {
    VibranceSettings v = vibrance_on();
    v.poll_ms = 10000;
    auto w = make(v);
    run(w, {tick(), tick(), tick()});
    EXPECT_EQ(waits.front(), 5000ms);
    // The 10000 ms request is lowered to 5000 ms, which is longer than the 2 s re-read spacing, so
    // every wake-up reads the levels again.
    EXPECT_EQ(driver->reads, 4);  // start, then each of the three wake-ups
}

TEST_F(WatcherLoopTest, FailedLevelChangeIsLoggedAndRetriedAfterARefresh) {
    auto w = make();
    fg = Foreground{"cs2.exe", kLeft};
    driver->failing.insert(kLeft);
    // The set fails at wake-ups one and two, succeeds at three after failing is cleared, and
    // wake-up four changes nothing.
    run(w, {tick(), tick(), tick([&] { driver->failing.clear(); }), tick()});
    const std::string fail = "Setting \\\\.\\DISPLAY1 to 80% failed: NvAPI_SetDVCLevel failed (-5)";
    std::vector<std::string> l = log();
    EXPECT_EQ(std::count(l.begin(), l.end(), fail), 2);
    EXPECT_EQ(driver->level(kLeft), 0);  // set at the third wake-up, back to desktop at Stop
    // Each failed write is followed by refresh_displays, added to the one refresh done by the
    // start's check.
    EXPECT_EQ(driver->refreshes, 1 + 2);  // the start's check, then one per failed wake-up
}

TEST_F(WatcherLoopTest, StopPutsEveryChangedDisplayBackAndLeavesOthersAlone) {
    driver->displays[1].current = 40;  // never set by the watcher
    fg = Foreground{"cs2.exe", kRight};
    VibranceSettings v = vibrance_on();
    // 75% of 0..63 is 31.5, which rounds away from zero to 32; both displays end there.
    v.desktop_percent = 75;
    auto w = make(v);
    run(w, {tick([&] { fg.reset(); }), tick(), tick([&] { EXPECT_EQ(driver->level(kRight), 32); })});
    EXPECT_EQ(driver->level(kLeft), 32);
    EXPECT_EQ(driver->level(kRight), 32);
    EXPECT_TRUE(w.applied().empty());

    // With vibrance off the watcher never touches a display.
    driver->writes.clear();
    v.enabled = false;
    auto idle = make(v);
    fg = Foreground{"cs2.exe", kRight};
    // With enabled false, the foreground is still published to the shared state, but no level is
    // written, not even at Stop.
    run(idle, {tick(), tick()});
    EXPECT_TRUE(driver->writes.empty());
    EXPECT_EQ(shared->lock()->foreground, fg);
}

TEST_F(WatcherLoopTest, UnavailableBackendIsReportedOnceAndTheForegroundStillShows) {
    open_error = "nvapi64.dll not found (no NVIDIA driver installed)";
    fg = Foreground{"cs2.exe", kLeft};
    auto w = make();
    run(w, {tick(), tick()});
    auto g = shared->lock();
    EXPECT_EQ(g->backend_status, BackendStatus::unavailable(*open_error));
    EXPECT_EQ(g->foreground, fg);
    EXPECT_FALSE(g->focused);
    // Two wake-ups produce a single log line, so the unavailable backend is reported once and not
    // retried at each wake-up.
    ASSERT_EQ(g->log.size(), 1u);
    EXPECT_EQ(g->log.front().substr(10), "Vibrance unavailable: " + *open_error);
}

// Account switches over a real snapshot store in a temporary settings folder.
class WatcherAutoRestoreTest : public test::SnapshotStoreTest {
protected:
    std::shared_ptr<WatcherShared> shared = new_watcher_shared();
    std::optional<uint32_t> active;
    TimePoint clock{std::chrono::hours(1)};
    bool game_running = false;

    WatcherRun watcher(std::vector<AutoRestoreLink> links, bool enabled = true) {
        WatcherSeams s;
        // The backend always fails to open, so every run's first log line is the unavailable
        // message, which log() drops.
        s.open_backend = []() -> Result<std::unique_ptr<VibranceBackend>> { return Error("no driver"); };
        s.foreground = [] { return std::optional<Foreground>(); };
        s.read_active_steam_user = [this] { return active; };
        s.find_steam_dir = [this] { return std::optional<std::filesystem::path>(steam); };
        s.list_steam_accounts = [this](const std::filesystem::path&) { return std::vector<SteamAccount>{alice, bob}; };
        s.now = [this] { return clock; };
        // Only the fixture's game process counts as running, and only while game_running is set.
        s.is_process_running = [this](std::string_view exe) { return game_running && exe == game.process; };
        WatcherRun w(shared, vibrance_on(), AutoRestoreSettings{enabled, std::move(links)}, {game}, std::move(s));
        // start() records the Steam account active at that moment, which is why each test sets
        // active before calling watcher().
        w.start();
        return w;
    }
    std::vector<std::string> log() {
        std::vector<std::string> out = messages(*shared);
        out.erase(out.begin());  // "Vibrance unavailable: no driver"
        return out;
    }
};

TEST_F(WatcherAutoRestoreTest, SwitchRunsTheLinksThatApplyInOrder) {
    put(alice.account_id, "a.cfg", "from alice");
    SnapshotEntry from_alice = make(alice, "Alice main", false);
    tick();
    put(bob.account_id, "a.cfg", "from bob");
    SnapshotEntry from_bob = make(bob, "Bob main", false);

    active = bob.account_id;  // the account at start is never restored
    auto w = watcher({
        {"cs2", from_alice.id, std::nullopt},       // every other account: applies to Bob
        {"cs2", from_bob.id, std::nullopt},         // taken from Bob: skipped for Bob
        {"other", from_alice.id, std::nullopt},     // unknown game: skipped silently
        {"cs2", "20990101-000000-gone", std::nullopt},
        {"cs2", from_bob.id, alice.account_id},     // tied to Alice: not for Bob
    });
    // The account is unchanged since start, so the check logs nothing and restores nothing.
    w.check();
    EXPECT_TRUE(log().empty());

    active.reset();
    // Logging out and back in to Bob counts as a switch to Bob, even though Bob was the account at
    // start. The links then run in list order, and the log shows only the applied link and the
    // missing snapshot; skipped links leave no line.
    w.check();
    active = bob.account_id;
    w.check();
    EXPECT_EQ(read(cfg(bob.account_id) / "a.cfg"), "from alice");
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Steam account logged out",
                         "Steam account changed to 3",
                         "Auto-restored Counter-Strike 2 \"Alice main\" to Account 3 (1 file)",
                         "Auto-restore: snapshot 20990101-000000-gone not found",
                     }));

    // To Alice: the tied link runs (Bob's files over hers); the untied Alice link is skipped.
    active = alice.account_id;
    w.check();
    EXPECT_EQ(read(cfg(alice.account_id) / "a.cfg"), "from bob");
    EXPECT_EQ(log().back(), "Auto-restored Counter-Strike 2 \"Bob main\" to Persona (login) (1 file)");
}

TEST_F(WatcherAutoRestoreTest, SwitchWithAutoRestoreOffOnlyLogsAndFailuresAreLogged) {
    put(alice.account_id, "a.cfg", "from alice");
    SnapshotEntry from_alice = make(alice, "Alice main", false);
    active = alice.account_id;
    {
        // With auto-restore off, the switch is still logged but no file is written to Bob's
        // folder.
        auto w = watcher({{"cs2", from_alice.id, std::nullopt}}, false);
        active = bob.account_id;
        w.check();
        EXPECT_EQ(log(), (std::vector<std::string>{"Steam account changed to 3"}));
        EXPECT_FALSE(std::filesystem::exists(cfg(bob.account_id) / "a.cfg"));
    }
    // A restore that fails (its snapshot's files are gone) is logged with its chain.
    shared = new_watcher_shared();
    std::filesystem::remove_all(from_alice.path / "files");
    active = alice.account_id;
    auto w = watcher({{"cs2", from_alice.id, std::nullopt}});
    active = bob.account_id;
    w.check();
    ASSERT_EQ(log().size(), 2u);
    // Two lines: the account change, then the failure, which starts with a fixed prefix followed
    // by the error chain.
    EXPECT_TRUE(log()[1].starts_with("Auto-restore of Counter-Strike 2 failed: ")) << log()[1];
}

TEST_F(WatcherAutoRestoreTest, SwitchWhileTheGameRunsRestoresNothing) {
    put(alice.account_id, "a.cfg", "from alice");
    SnapshotEntry from_alice = make(alice, "Alice main", false);
    put(bob.account_id, "a.cfg", "bob's own");
    active = alice.account_id;
    auto w = watcher({{"cs2", from_alice.id, std::nullopt}});
    game_running = true;
    active = bob.account_id;
    w.check();
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Steam account changed to 3",
                         "Auto-restore of Counter-Strike 2 failed: Counter-Strike 2 is running (cs2.exe); close it "
                         "first or it will overwrite the restored files on exit",
                     }));
    // Bob's own file is left unchanged.
    EXPECT_EQ(read(cfg(bob.account_id) / "a.cfg"), "bob's own");
    // The store still holds only the one snapshot after the refused restore.
    EXPECT_EQ(list_snapshots("cs2").size(), 1u);
}

TEST(WatcherThread, DroppingTheHandleStopsTheThreadAndResetsTheLevels) {
    auto driver = std::make_shared<FakeDriver>();
    driver->displays = {{kLeft, 0, 0, 63}};
    auto fg_seen = std::make_shared<std::atomic<int>>(0);
    auto thread_name = std::make_shared<std::string>();
    WatcherSeams s;
    s.open_backend = [driver]() -> Result<std::unique_ptr<VibranceBackend>> {
        return std::unique_ptr<VibranceBackend>(std::make_unique<FakeBackend>(driver));
    };
    s.foreground = [fg_seen, thread_name] {
        // Runs on whichever thread calls the seam, so thread_name captures the name of the spawned
        // watcher thread.
        ++*fg_seen;
        *thread_name = current_thread_name();
        return std::optional<Foreground>(Foreground{"cs2.exe", kLeft});
    };
    s.read_active_steam_user = [] { return std::optional<uint32_t>(); };
    s.find_steam_dir = [] { return std::optional<std::filesystem::path>(); };
    s.list_steam_accounts = [](const std::filesystem::path&) { return std::vector<SteamAccount>(); };
    s.now = [] { return std::chrono::steady_clock::now(); };
    VibranceSettings v = vibrance_on();
    // A 5000 ms wait is longer than this test waits, so any quick progress must come from a
    // message waking the loop.
    v.poll_ms = 5000;  // only messages wake it within the test's time
    auto shared = new_watcher_shared();
    auto watcher = spawn_watcher(shared, v, {}, {}, s);
    // A message wakes it at once and runs the foreground step.
    send_watcher_msg(*watcher, WatcherMsg{WatcherMsg::Vibrance{v}});
    // Polls the shared state until a focused record appears, which proves the Vibrance message
    // woke the thread and ran the foreground step.
    ASSERT_TRUE(test::wait_until([&] { return shared->lock()->focused; }));
    {
        auto g = shared->lock();
        EXPECT_EQ(g->backend_status, BackendStatus::ready("NVIDIA"));
    }
    // Debuggers and crash reports show the thread by its name.
    EXPECT_EQ(*thread_name, "watcher");
    const auto t0 = std::chrono::steady_clock::now();
    // Dropping the handle stops the thread and waits for it; finishing within 2 s shows the stop
    // wakes the 5000 ms wait instead of waiting it out.
    watcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_EQ(driver->level(kLeft), 0);
    // One write to 38 for the focused rule, then one back to 0 when the thread stops.
    EXPECT_EQ(driver->writes.size(), 2u);
    // A message after the end is dropped without harm.
    auto again = spawn_watcher(new_watcher_shared(), v, {}, {}, s);
    stop_watcher(*again);
    // The thread has already stopped, and this send must return without effect.
    send_watcher_msg(*again, WatcherMsg{WatcherMsg::Stop{}});
}

}  // namespace
}  // namespace qm
