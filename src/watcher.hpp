// The state the watcher thread shares with the window: the activity log, the vibrance
// backend's status, the displays, the foreground and the focused program. One mutex guards
// all of it; it is the program's only lock of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config.hpp"
#include "vibrance.hpp"
#include "win.hpp"

namespace qm {

inline constexpr size_t kActivityLogLines = 200;

// Whether the vibrance backend could be opened.
struct BackendStatus {
    enum class Kind : uint8_t { Detecting, Ready, Unavailable };
    Kind kind = Kind::Detecting;
    std::string text;  // Ready: the backend's name; Unavailable: the whole error chain

    static BackendStatus ready(std::string name) { return {Kind::Ready, std::move(name)}; }
    static BackendStatus unavailable(std::string error) { return {Kind::Unavailable, std::move(error)}; }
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

}  // namespace qm
