// The state the watcher thread shares with the window: the activity log, the vibrance
// backend's status, the displays, the foreground and the focused program. One mutex guards
// all of it (WatcherShared::lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "settings/config.hpp"
#include "core/job.hpp"
#include "steam/steam.hpp"
#include "vibrance.hpp"
#include "platform/system.hpp"

namespace qm {

inline constexpr size_t kActivityLogLines = 200;

// Whether the vibrance backend could be opened.
struct BackendStatus {
    // NotHere: the system can have no such driver at all (not a failure).
    enum class Kind : uint8_t { Detecting, Ready, Unavailable, NotHere };
    Kind kind = Kind::Detecting;
    std::string text;  // Ready: the backend's name; Unavailable: the whole error chain

    static BackendStatus ready(std::string name) { return {Kind::Ready, std::move(name)}; }
    static BackendStatus unavailable(std::string error) { return {Kind::Unavailable, std::move(error)}; }
    static BackendStatus not_here() { return {Kind::NotHere, {}}; }
    bool operator==(const BackendStatus&) const = default;
};

// The program that matched an enabled vibrance rule at the last wake-up.
struct FocusedProgram {
    std::string exe;
    std::string monitor;
    uint8_t percent = 0;
    bool operator==(const FocusedProgram&) const = default;
};

// The guarded fields.
struct WatcherState {
    std::deque<std::string> log;  // newest first, at most kActivityLogLines
    BackendStatus backend_status;
    std::vector<DisplayLevel> displays;
    std::optional<Foreground> foreground;
    std::optional<FocusedProgram> focused;
    uint64_t auto_restores = 0;  // restores the watcher ran, so the window re-reads its snapshot list
};

class WatcherShared {
public:
    // Holds the lock for its life. A holder that leaves by an exception leaves the state
    // poisoned, and the next lock stops the process: half-changed state is never read.
    class Guard {
    public:
        explicit Guard(WatcherShared& s);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        WatcherState& operator*() const { return shared_.state_; }
        WatcherState* operator->() const { return &shared_.state_; }

    private:
        WatcherShared& shared_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    WatcherState state_;
};

// Backend status Detecting, everything else empty.
std::shared_ptr<WatcherShared> new_watcher_shared();

// Puts "<local %H:%M:%S>  <message>" at the front of the log and keeps the newest 200 lines.
void log_activity(const std::shared_ptr<WatcherShared>& shared, std::string message);
void log_activity_str(const std::shared_ptr<WatcherShared>& shared, std::string_view message);

// Adds a finished line under the lock (the front, then the cap).
void push_activity_line(WatcherShared& shared, std::string line);

// A message to the watcher thread; it replaces its copy of the settings with the one received.
struct WatcherMsg {
    struct Vibrance {
        VibranceSettings settings;
    };
    struct AutoRestore {
        AutoRestoreSettings settings;
        std::vector<GameDef> games;
    };
    struct Stop {};
    std::variant<Vibrance, AutoRestore, Stop> value;
};

// What the watcher thread reaches of the system; tests put fakes here.
struct WatcherSeams {
    using TimePoint = std::chrono::steady_clock::time_point;
    // None where the system can have no driver (see vibrance_driver_possible).
    std::function<Result<std::unique_ptr<VibranceBackend>>()> open_backend;
    std::function<std::optional<Foreground>()> foreground;
    std::function<std::optional<uint32_t>()> read_active_steam_user;
    std::function<std::optional<std::filesystem::path>()> find_steam_dir;
    std::function<std::vector<SteamAccount>(const std::filesystem::path&)> list_steam_accounts;
    std::function<TimePoint()> now;  // monotonic
    ProcessProbe is_process_running;  // an auto-restore's game check

    static WatcherSeams system();
};

// The wake-up interval: poll_ms limited to 50..5000 ms.
std::chrono::milliseconds watcher_poll_interval(uint64_t poll_ms);
inline constexpr std::chrono::seconds kWatcherCheckInterval{2};

// Waits at most the given time for one message; none when the time ran out.
using WatcherWait = std::function<std::optional<WatcherMsg>(std::chrono::milliseconds)>;

// The watcher thread's own state and its steps. Only the watcher thread touches it.
class WatcherRun {
public:
    WatcherRun(std::shared_ptr<WatcherShared> shared, VibranceSettings vibrance, AutoRestoreSettings auto_restore,
               std::vector<GameDef> games, WatcherSeams seams);

    // Start, loop until Stop, then set changed displays back to the desktop level.
    void main(const WatcherWait& wait);

    void start();
    void loop(const WatcherWait& wait);
    // Re-reads the displays and Steam's active account.
    void check();
    // Sets the levels for the program in the foreground.
    void foreground_step();
    void apply_levels(const std::map<std::string, uint8_t>& targets);
    void reset_levels();

    const std::map<std::string, uint8_t>& applied() const { return applied_; }
    const VibranceSettings& vibrance() const { return vibrance_; }

private:
    void auto_restore(uint32_t account_id);

    VibranceSettings vibrance_;
    AutoRestoreSettings auto_restore_;
    std::vector<GameDef> games_;
    std::optional<uint32_t> last_account_;
    std::shared_ptr<WatcherShared> shared_;
    std::map<std::string, uint8_t> applied_;  // display name (byte for byte) -> last percent set
    std::unique_ptr<VibranceBackend> backend_;
    WatcherSeams seams_;
};

// The window's handle on the watcher thread. Destroying it stops and joins the thread.
class Watcher {
public:
    Watcher(Channel<WatcherMsg>::Sender sender, std::shared_ptr<WatcherShared> shared);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    Channel<WatcherMsg>::Sender sender;
    std::shared_ptr<WatcherShared> shared;
    std::optional<std::thread> thread;
};

// Starts the thread over `shared` with copies of the settings; a failed start stops the process.
std::unique_ptr<Watcher> spawn_watcher(std::shared_ptr<WatcherShared> shared, VibranceSettings vibrance,
                                       AutoRestoreSettings auto_restore, std::vector<GameDef> games,
                                       WatcherSeams seams = WatcherSeams::system());
// A message to a watcher that has ended is lost.
void send_watcher_msg(Watcher& watcher, WatcherMsg message);
// Sends Stop and waits for the thread to end (its current step and the final reset included).
void stop_watcher(Watcher& watcher);

}  // namespace qm
