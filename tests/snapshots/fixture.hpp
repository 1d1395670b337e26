// A settings folder and a Steam folder in a temp folder, and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "snapshots/backup.hpp"
#include "core/dir_list.hpp"
#include "core/fs.hpp"
#include "platform/file_batch.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#ifdef _WIN32
#include <windows.h>

#include "core/handle.hpp"
#include "core/windows/links.hpp"
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qm::test {

// 2025-03-01T13:05:12Z, shown at +01:00 as 14:05:12.
inline constexpr int64_t kMarch1 = 1740834312;

// Calls `visit` with every entry below `dir` (links to folders not entered), by its path below
// it, and its kind. Walked with the program's own listing: the standard library's, under MinGW,
// can't open a folder past 260 characters.
template <class Visit>
void walk_below(const std::filesystem::path& dir, const std::filesystem::path& below, const Visit& visit) {
    auto entries = dirs::list_dir(dir / below);
    if (!entries) {
        ADD_FAILURE() << "listing " << path_display(dir / below) << ": " << entries.error().display();
        return;
    }
    for (const auto& e : *entries) {
        const std::filesystem::path p = below / e.name;
        visit(p, e.kind);
        if (e.kind == dirs::EntryKind::dir) walk_below(dir, p, visit);
    }
}

// No temporary file of the atomic writers, nor anything a file batch staged or set aside, is
// left anywhere below `dir`.
inline void expect_no_temp_files(const std::filesystem::path& dir) {
    walk_below(dir, {}, [&](const std::filesystem::path& p, dirs::EntryKind) {
        const std::string name = path_display(p.filename());
        EXPECT_FALSE(is_atomic_temp_name(name) || is_batch_file_name(name)) << dir / p;
    });
}

// Every file below `dir` (links to files read through, links to folders not entered), by its
// path below it, with its bytes.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    walk_below(dir, {}, [&](const std::filesystem::path& p, dirs::EntryKind kind) {
        if (kind == dirs::EntryKind::file || (kind == dirs::EntryKind::link && dirs::is_regular_file(dir / p)))
            out[path_display(p)] = read_file(dir / p).value_or("?");
    });
    return out;
}

// Everything below `dir` (folders, files and links, links to folders not entered), by its path
// below it: an empty folder left behind shows here.
inline std::set<std::string> entries_below(const std::filesystem::path& dir) {
    std::set<std::string> out;
    walk_below(dir, {}, [&](const std::filesystem::path& p, dirs::EntryKind) { out.insert(path_display(p)); });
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

// Keeps a file from being replaced or removed until release (or the end of the object), as a
// program holding it would: on Windows a handle that does not share deletion; on Linux the
// immutable attribute, which takes root and a file system that has it (ok() says whether it
// took).
class Unreplaceable {
public:
    explicit Unreplaceable(const std::filesystem::path& p) : path_(p) {
#ifdef _WIN32
        held_.reset(CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        ok_ = static_cast<bool>(held_);
#else
        ok_ = set_immutable(true);
#endif
    }
    ~Unreplaceable() { release(); }
    Unreplaceable(const Unreplaceable&) = delete;
    Unreplaceable& operator=(const Unreplaceable&) = delete;
    bool ok() const { return ok_; }
    void release() {
        if (!ok_) return;
#ifdef _WIN32
        held_.reset();
#else
        set_immutable(false);
#endif
        ok_ = false;
    }

private:
    std::filesystem::path path_;
    bool ok_ = false;
#ifdef _WIN32
    UniqueFile held_;
#else
    bool set_immutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
#endif
};

// Writes `bytes` to a file `name` in `dir` that another system could have made: under Wine, by
// the host's own program, for a name Windows can't open itself (false outside Wine).
inline bool write_foreign_file(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
#ifdef _WIN32
    const std::filesystem::path from = dir.parent_path() / "foreign.source";
    if (!write_file_atomic(from, bytes)) return false;
    const auto unix_from = wine_unix_path(from), unix_dir = wine_unix_path(dir);
    if (!unix_from || !unix_dir) return false;
    const size_t entries = std::distance(std::filesystem::directory_iterator(dir), {});
    std::wstring cmd = L"Z:\\bin\\cp \"" + path_from_utf8(*unix_from).native() + L"\" \"" +
                       path_from_utf8(*unix_dir + "/" + name).native() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\cp", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Wine may report the host program done before it is: wait for the file to show, then
    // for the source.
    const bool shown =
        wait_until([&] { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {})) > entries; });
    std::filesystem::remove(from);
    return shown;
#else
    return write_file_atomic(dir / path_from_utf8(name), bytes).ok();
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
