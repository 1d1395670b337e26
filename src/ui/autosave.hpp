// Saving the live settings: compared with the copy taken at the last change once per
// frame, changed watcher settings sent at once, config.toml written 750 ms after the last
// change, and at once when the App is destroyed.
//
// The lists that grow with the user's data (scripts, saved crosshairs) are not compared
// whole on every frame: a frame with the user's input, or one in which a list's length
// changed, compares them whole; any other frame compares a slice, so that every entry is
// looked at within kListScanPeriod of steady frames. A change made without input (a job's
// result, a test setting the settings directly) is thus found within that period, and at
// the latest when the App is destroyed.
#pragma once

#include <chrono>
#include <vector>

#include "settings/config.hpp"
#include "ui/app.hpp"
#include "watcher/watcher.hpp"

namespace qm {

inline constexpr std::chrono::milliseconds kSaveDelay{750};
// Every entry of the long lists is compared at least this often while frames run.
inline constexpr std::chrono::milliseconds kListScanPeriod{1000};
// The fewest entries of each long list a frame compares.
inline constexpr size_t kListScanAtLeast = 128;

// What the watcher must hear of a change from `saved` to `live`: Vibrance first, then
// AutoRestore (with the game list), each only when its part differs.
std::vector<WatcherMsg> watcher_messages(const Config& saved, const Config& live);

// Called as the last step of every frame. While a save waits, asks the window for a frame
// when it is due: an idle window's next frame may come later.
void autosave(App& app, FrameContext& frame);

// Writes the settings at once when config.toml lags behind them (the App's destruction).
void shutdown_save(App& app);

// Puts a message on the watcher's channel; dropped when no watcher thread runs.
void send_watcher_msg(App& app, WatcherMsg msg);

}  // namespace qm
