// A settings folder and a Steam folder in a temp folder, and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "snapshots/backup.hpp"
#include "core/fs.hpp"
#include "platform/file_batch.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include "core/windows/links.hpp"
#endif

namespace qm::test {

// 2025-03-01T13:05:12Z, shown at +01:00 as 14:05:12.
inline constexpr int64_t kMarch1 = 1740834312;

// No temporary file of the atomic writers, nor anything a file batch staged or set aside, is
// left anywhere below `dir`.
inline void expect_no_temp_files(const std::filesystem::path& dir) {
    for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = path_display(e.path().filename());
        EXPECT_FALSE(is_atomic_temp_name(name) || is_batch_file_name(name)) << e.path();
    }
}

// Every file below `dir` (links to files read through, links to folders not entered), by its
// path below it, with its bytes.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[path_display(e.path().lexically_relative(dir))] = read_file(e.path()).value_or("?");
    return out;
}

// A link at `link` to `target`: the system's own, or under Wine (whose CreateSymbolicLinkW
// reports success and makes nothing) one of the host.
inline bool link_to(const std::filesystem::path& link, const std::filesystem::path& target) {
#ifdef _WIN32
    return make_link(link, target) != LinkMade::None;
#else
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
#endif
}

// Sets the file batches' move hook for the life of the object.
struct MoveHook {
    explicit MoveHook(BatchMoveHook hook) { set_batch_move_hook(std::move(hook)); }
    ~MoveHook() { set_batch_move_hook(nullptr); }
    MoveHook(const MoveHook&) = delete;
    MoveHook& operator=(const MoveHook&) = delete;
};

// Sets the file batches' copy hook for the life of the object.
struct CopyHook {
    explicit CopyHook(BatchCopyHook hook) { set_batch_copy_hook(std::move(hook)); }
    ~CopyHook() { set_batch_copy_hook(nullptr); }
    CopyHook(const CopyHook&) = delete;
    CopyHook& operator=(const CopyHook&) = delete;
};

class SnapshotStoreTest : public ::testing::Test {
protected:
    TempDir tmp;
    ScopedEnv appdata{"APPDATA", path_display(tmp / "appdata")};
    std::filesystem::path steam = tmp / "steam";
    GameDef game{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "cs2.exe"};
    // The process list restores ask: the game is closed, whatever runs on the machine.
    ProcessProbe no_game = [](std::string_view) { return false; };
    SteamAccount alice{"login", "Persona", 2};
    SteamAccount bob{std::nullopt, std::nullopt, 3};
    LocalDateTime now = local_from_unix(kMarch1, 500'000'000, 3600);
    LocalClock clock = [this] { return now; };

    std::filesystem::path account_dir(uint32_t id) { return app_userdata_dir(steam, id, 730); }
    std::filesystem::path cfg(uint32_t id) { return account_dir(id) / "local" / "cfg"; }
    std::filesystem::path put(uint32_t id, const std::string& rel, std::string_view bytes) {
        auto p = cfg(id) / path_from_utf8(rel);
        std::filesystem::create_directories(p.parent_path());
        EXPECT_TRUE(write_file_atomic(p, bytes));
        return p;
    }
    std::string read(const std::filesystem::path& p) {
        auto r = read_file(p);
        return r ? *r : "<missing>";
    }
    std::filesystem::path backups() { return backups_dir("cs2"); }
    std::vector<std::string> folders() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(backups(), ec)) out.push_back(path_display(e.path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> listed_names() {
        std::vector<std::string> out;
        for (auto& e : list_snapshots("cs2")) out.push_back(e.meta.name);
        return out;
    }
    SnapshotEntry make(const SteamAccount& who, const std::string& name, bool automatic) {
        auto r = create_snapshot(steam, game, who, name, automatic, clock);
        EXPECT_TRUE(r) << (r ? "" : r.error().display());
        return r ? *r : SnapshotEntry{};
    }
    void tick(int64_t seconds = 1) { now.local_seconds += seconds; }
};

}  // namespace qm::test
