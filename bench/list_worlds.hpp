// Worlds whose lists the user's data grows: an App on one tab with `n` entries in that tab's
// list (snapshots, scripts, saved crosshairs or binds), for timing its frames.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

// How many entries the world's list holds.
inline size_t list_world_size(const App& app, ListWorld w) {
    switch (w) {
    case ListWorld::Configs: return app.snapshots.size();
    case ListWorld::Scripts: return app.config.cs2.scripts.size();
    case ListWorld::CrosshairLibrary: return app.config.cs2.crosshair_library.size();
    case ListWorld::Binds: return app.binds_page.current.size();
    }
    return 0;
}

// Stops the run when the world's list does not hold what was put in: a figure of another
// list than the one it names is worse than none.
inline void expect_list_world_size(const App& app, ListWorld w, size_t expected) {
    const size_t now = list_world_size(app, w);
    if (now == expected) return;
    std::fprintf(stderr, "%s", fmt::format("{}: the list holds {} entries, not the {} put in\n", list_world_name(w), now, expected).c_str());
    std::exit(1);
}

// The App on the world's tab with `n` entries, after a few frames.
inline App& list_world(HeadlessRunner& runner, ListWorld w, size_t n) {
    App& app = create_app(runner);
    if (w == ListWorld::Configs) {
        // The page needs a Steam folder and an account; the snapshots exist only in the list.
        app.tab = Tab::Configs;
        app.steam_dir = std::filesystem::path("/nonexistent/steam");
        app.accounts = {SteamAccount{"bench", "Bench", 11}};
        app.config.ui.account = 11;
    }
    // The start-up work and the Configs page's first frames read the snapshot store on a job,
    // and its list replaces the App's: the entries go in once those readings are in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (runner.run(); !app.started_up() || !app.account_writes.empty(); runner.run()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the start-up's work did not end within 20 s\n");
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    switch (w) {
    case ListWorld::Configs:
        app.snapshots.clear();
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
        for (size_t i = 0; i < n; ++i) set_bind(app.binds_page.current.edit(), fmt::format("key{}", i), "+attack");
        break;
    }
    const size_t entries = list_world_size(app, w);
    runner.run_frames(4);
    expect_list_world_size(app, w, entries);
    return app;
}

}  // namespace qm::bench
