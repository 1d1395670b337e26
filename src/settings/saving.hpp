// What the autosave keeps between frames: the settings as it last saw them, when they last
// changed, how far its look through the long lists has got, and whether config.toml lags
// behind the live settings.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "settings/config.hpp"

namespace qm {

// Where the look for unannounced changes in the lists that grow with the user's data goes on
// in the next frame: one position per list, and when the last look was.
struct SettingsScan {
    std::array<size_t, 2> next{};
    std::optional<std::chrono::steady_clock::time_point> at;
};

struct SettingsSaving {
    Config saved;  // the live settings are compared with this copy
    std::optional<std::chrono::steady_clock::time_point> last_change;
    SettingsScan scan;
    // config.toml does not hold the live settings: a change not saved yet, or a failed save.
    bool dirty = false;
};

}  // namespace qm
