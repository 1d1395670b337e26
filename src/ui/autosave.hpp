// Saving the live settings: compared with the copy taken at the last change once per
// frame, changed watcher settings sent at once, config.toml written 750 ms after the last
// change, and at once when the App is destroyed.
#pragma once

#include <chrono>
#include <vector>

#include "settings/config.hpp"
#include "ui/app.hpp"
#include "watcher/watcher.hpp"

namespace qm {

inline constexpr std::chrono::milliseconds kSaveDelay{750};

// What the watcher must hear of a change from `saved` to `live`: Vibrance first, then
// AutoRestore (with the game list), each only when its part differs.
std::vector<WatcherMsg> watcher_messages(const Config& saved, const Config& live);
// Any difference at all, by the settings' own comparisons.
bool config_changed(const Config& saved, const Config& live);

// Called as the last step of every frame.
void autosave(App& app);

// Writes the settings at once when config.toml lags behind them (the App's destruction).
void shutdown_save(App& app);

// Puts a message on the watcher's channel; dropped when no watcher thread runs.
void send_watcher_msg(App& app, WatcherMsg msg);

}  // namespace qm
