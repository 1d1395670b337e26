// Worlds whose lists the user's data grows: an App on one tab with `n` entries in that tab's
// list (snapshots, scripts, saved crosshairs or binds), for timing its frames.
#pragma once

#include <fmt/format.h>

#include <string>

#include "bench_app.hpp"
#include "binds/binds.hpp"
#include "crosshair/share_code.hpp"
#include "scripts/page.hpp"
#include "ui/app.hpp"
#include "ui/runner/headless.hpp"

namespace qm::bench {

enum class ListWorld { Configs, Scripts, CrosshairLibrary, Binds };

inline const char* list_world_name(ListWorld w) {
    switch (w) {
    case ListWorld::Configs: return "configs snapshots";
    case ListWorld::Scripts: return "scripts";
    case ListWorld::CrosshairLibrary: return "crosshair library";
    case ListWorld::Binds: return "binds list";
    }
    return "";
}

// The App on the world's tab with `n` entries, after a few frames.
inline App& list_world(HeadlessRunner& runner, ListWorld w, size_t n) {
    App& app = create_app(runner);
    switch (w) {
    case ListWorld::Configs:
        // The page needs a Steam folder and an account; the snapshots exist only in the list.
        app.tab = Tab::Configs;
        app.steam_dir = std::filesystem::path("/nonexistent/steam");
        app.accounts = {SteamAccount{"bench", "Bench", 11}};
        app.config.ui.account = 11;
        for (size_t i = 0; i < n; ++i) {
            SnapshotEntry s;
            s.id = fmt::format("cs2-{:06}", i);
            s.meta.name = fmt::format("Snapshot {}", i);
            s.meta.source_label = "Bench (bench)";
            s.meta.files = 12;
            s.meta.automatic = i % 3 == 0;
            app.snapshots.push_back(std::move(s));
        }
        break;
    case ListWorld::Scripts:
        app.tab = Tab::Scripts;
        app.config.cs2.scripts.clear();
        for (size_t i = 0; i < n; ++i) {
            Script s = new_script_of_kind(i % 5);
            s.name = fmt::format("Script {}", i);
            app.config.cs2.scripts.push_back(std::move(s));
        }
        break;
    case ListWorld::CrosshairLibrary:
        app.tab = Tab::Crosshair;
        for (size_t i = 0; i < n; ++i) {
            Crosshair c;
            c.gap = static_cast<int16_t>(static_cast<int>(i % 200) - 100);
            c.length = static_cast<uint8_t>(i / 200 % 100);
            app.config.cs2.crosshair_library.push_back({"Crosshair " + std::to_string(i + 1), encode_share_code(c)});
        }
        break;
    case ListWorld::Binds:
        app.tab = Tab::Binds;
        for (size_t i = 0; i < n; ++i) set_bind(app.binds.current.edit(), fmt::format("key{}", i), "+attack");
        break;
    }
    runner.run_frames(4);
    return app;
}

}  // namespace qm::bench
