#include "backup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "backup/dir_list.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "win.hpp"

namespace qm {

namespace fs = std::filesystem;
using snapshot_fs::EntryKind;

namespace {

constexpr size_t kKeepAutomatic = 10;
constexpr uint64_t kMaxUploadFile = 1024 * 1024;

// A game path such as "local/cfg" as a relative path with the system's separators.
fs::path game_path(const std::string& p) { return path_from_utf8(p).make_preferred(); }

std::string_view trim_slashes_end(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// Claims a fresh folder under `dir` named `base`, or `base-2`, `base-3`, ... on a clash.
// Creation itself is the test, so two threads or processes never share a folder.
Result<std::pair<std::string, fs::path>> claim_folder(const fs::path& dir, const std::string& base) {
    QM_TRY_VOID(add_path_context(create_dir_all(dir), "creating {}", dir));
    for (uint64_t n = 1;; ++n) {
        std::string name = n == 1 ? base : fmt::format("{}-{}", base, n);
        fs::path p = dir / path_from_utf8(name);
        bool created = QM_TRY(add_path_context(create_dir_exclusive(p), "creating {}", p));
        if (created) return std::pair{name, p};
    }
}

// Claims a folder and has `fill` put the files in and give the record. Whatever fails, the
// folder goes again: one without its snapshot.json is never listed, so nothing would remove it.
template <class Fill>
Result<SnapshotEntry> add_snapshot(const fs::path& dir, const std::string& base, Fill fill) {
    auto [id, folder] = QM_TRY(claim_folder(dir, base));
    Result<SnapshotMeta> meta = fill(folder);
    Status written = meta ? write_snapshot_meta(folder, *meta) : Status(meta.error());
    if (!written) {
        (void)remove_dir_all(folder);
        return std::move(written).error();
    }
    return SnapshotEntry{id, folder, std::move(*meta)};
}

struct TreeCopy {
    fs::path source_root;
    fs::path dest_root;
    uint64_t count = 0;
};

// True when a link at `p` leads to something of the wanted kind inside `root`.
bool link_stays_inside(const fs::path& root, const fs::path& p, bool want_dir) {
    auto target = snapshot_fs::resolve(p);
    if (!target || !snapshot_fs::is_within(root, *target)) return false;
    return want_dir ? path_is_dir(*target) : snapshot_fs::is_regular_file(*target);
}

// A destination entry that is a link out of the destination folder is replaced, never
// written through: the link itself goes, its target stays untouched.
Status unlink_escaping_dest(const TreeCopy& c, const fs::path& p, bool want_dir) {
    if (snapshot_fs::entry_kind(p) != EntryKind::link) return {};
    if (link_stays_inside(c.dest_root, p, want_dir)) return {};
    return snapshot_fs::remove_link(p);
}

// `fresh`: the destination folder was just created, so nothing in it can be a link.
Status copy_one_file(TreeCopy& c, const fs::path& from, const fs::path& shown, const fs::path& to, bool fresh) {
    if (!fresh) QM_TRY_VOID(add_copying_context(unlink_escaping_dest(c, to, false), shown));
    QM_TRY_VOID(add_copying_context(copy_file_over(from, to), shown));
    ++c.count;
    return {};
}

// Creates `dst` unless it is there; true when it was created now, so that nothing in it
// needs checking.
Result<bool> make_dest_dir(const TreeCopy& c, const fs::path& dst, bool parent_fresh) {
    if (!parent_fresh) QM_TRY_VOID(unlink_escaping_dest(c, dst, true));
    auto created = create_dir_exclusive(dst);
    if (created && *created) return true;
    QM_TRY_VOID(create_dir_all(dst));
    return false;
}

Status copy_tree(TreeCopy& c, const fs::path& src, const fs::path& dst, bool fresh) {
    auto entries = QM_TRY(add_path_context(snapshot_fs::list_dir(src), "reading {}", src));
    for (auto& e : entries) {
        if (e.error) return std::move(*e.error);
        fs::path from = src / e.name;
        fs::path to = dst / e.name;
        switch (e.kind) {
            case EntryKind::dir: {
                bool sub_fresh = QM_TRY(add_path_context(make_dest_dir(c, to, fresh), "creating {}", to));
                QM_TRY_VOID(copy_tree(c, from, to, sub_fresh));
                break;
            }
            case EntryKind::link: {
                // Only links to files inside the folder being copied are followed; links to
                // folders are not entered (their content is copied where it really lies).
                auto target = snapshot_fs::resolve(from);
                if (target && snapshot_fs::is_within(c.source_root, *target) && snapshot_fs::is_regular_file(*target))
                    QM_TRY_VOID(copy_one_file(c, *target, from, to, fresh));
                break;
            }
            case EntryKind::file: QM_TRY_VOID(copy_one_file(c, from, from, to, fresh)); break;
            // A pipe, socket or device holds no config, and copying one fails or blocks.
            case EntryKind::other: break;
        }
    }
    return {};
}

std::vector<SnapshotEntry> list_snapshots_in(const fs::path& dir) {
    std::vector<SnapshotEntry> out;
    auto entries = snapshot_fs::list_dir(dir);
    if (!entries) return out;
    for (const auto& e : *entries) {
        if (e.error) continue;
        if (auto s = read_snapshot_entry(dir / e.name)) out.push_back(std::move(*s));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SnapshotEntry& a, const SnapshotEntry& b) { return b.meta.created.before(a.meta.created); });
    return out;
}

// Removes automatic snapshots beyond the newest ten. The snapshot just made, and the one a
// restore is about to read, always stay, whatever their `created` says after a clock change.
void prune_automatic(const std::string& game_id, const fs::path& fresh, const fs::path* keep) {
    auto list = list_snapshots(game_id);
    auto stays = [&](const SnapshotEntry& e) { return e.path == fresh || (keep && e.path == *keep); };
    // The ones that always stay count among the ten.
    size_t kept = static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](const SnapshotEntry& e) {
        return e.meta.automatic && stays(e);
    }));
    for (const auto& e : list) {
        if (!e.meta.automatic || stays(e)) continue;
        if (kept < kKeepAutomatic) {
            ++kept;
            continue;
        }
        // Failures are dropped; the folder is tried again at the next automatic snapshot.
        (void)add_deleting_context(remove_dir_all(e.path), e);
    }
}

Result<SnapshotEntry> create_snapshot_keeping(const fs::path& steam_dir, const GameDef& game,
                                              const SteamAccount& account, std::string_view name, bool automatic,
                                              const LocalClock& clock, const fs::path* keep) {
    std::lock_guard lock(snapshot_store_mutex());
    const LocalDateTime now = clock();
    const std::string account_label = steam_account_label(account);
    std::string label(trim(name));
    if (label.empty()) label = fmt::format("{} {}", account_label, format_local(now, "%Y-%m-%d %H:%M"));
    std::string base = fmt::format("{}-{}", format_local(now, "%Y%m%d-%H%M%S"), sanitize_snapshot_label(label));
    auto copy = [&](const fs::path& folder) -> Result<SnapshotMeta> {
        uint64_t count = QM_TRY(copy_account_files(steam_dir, game, account.account_id, folder / "files"));
        return SnapshotMeta{label, game.id, account.account_id, account_label, now, count, automatic};
    };
    SnapshotEntry entry = QM_TRY(add_snapshot(backups_dir(game.id), base, copy));
    if (automatic) prune_automatic(game.id, entry.path, keep);
    return entry;
}

}  // namespace

std::recursive_mutex& snapshot_store_mutex() {
    static std::recursive_mutex m;
    return m;
}

fs::path backups_dir(std::string_view game_id) { return settings_dir() / "backups" / path_from_utf8(game_id); }

std::string sanitize_snapshot_label(std::string_view label) {
    std::string mapped;
    for (size_t i = 0; i < label.size();) {
        char32_t c = next_code_point(label, i);
        if (c == U'_' || is_alphanumeric(c))
            append_utf8(mapped, c);
        else
            mapped += '-';
    }
    std::string_view s = mapped;
    while (!s.empty() && s.front() == '-') s.remove_prefix(1);
    while (!s.empty() && s.back() == '-') s.remove_suffix(1);
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < s.size() && chars < 40; ++chars) append_utf8(out, next_code_point(s, i));
    return out;
}

std::optional<fs::path> check_snapshot_file_name(const std::vector<std::string>& paths, std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    // Control characters (a NUL above all, which would cut the name short on the way to
    // the system) never belong in a file name taken from outside.
    for (char ch : name)
        if (ch == '\\' || ch == ':' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return std::nullopt;
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t slash = name.find('/', start);
        std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.push_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    bool under_path = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
        std::string prefix = std::string(trim_slashes_end(p)) + "/";
        return name.substr(0, prefix.size()) == prefix;
    });
    if (!under_path) return std::nullopt;
    std::string_view last = parts.back();
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string_view ext = last.substr(dot + 1);
    if (!ascii_iequals(ext, "cfg") && !ascii_iequals(ext, "txt") && !ascii_iequals(ext, "vcfg")) return std::nullopt;
    fs::path out;
    for (auto part : parts) out /= path_from_utf8(part);
    return out;
}

Status write_snapshot_meta(const fs::path& folder, const SnapshotMeta& meta) {
    const fs::path file = folder / "snapshot.json";
    return add_path_context(write_file_atomic(file, snapshot_meta_json(meta)), "writing {}", file);
}

std::optional<SnapshotEntry> read_snapshot_entry(const fs::path& folder) {
    auto text = read_file(folder / "snapshot.json");
    if (!text) return std::nullopt;
    auto meta = parse_snapshot_meta(*text);
    if (!meta) return std::nullopt;
    return SnapshotEntry{path_display(folder.filename()), folder, std::move(*meta)};
}

std::vector<SnapshotEntry> list_snapshots(std::string_view game_id) {
    std::lock_guard lock(snapshot_store_mutex());
    return list_snapshots_in(backups_dir(game_id));
}

std::optional<SnapshotEntry> find_snapshot_by_folder(const std::vector<SnapshotEntry>& list, std::string_view id) {
    for (const auto& e : list)
        if (e.id == id) return e;
    return std::nullopt;
}

std::optional<SnapshotEntry> find_snapshot(std::string_view game_id, std::string_view id) {
    return find_snapshot_by_folder(list_snapshots(game_id), id);
}

Result<uint64_t> copy_folder_tree(const fs::path& source, const fs::path& destination) {
    TreeCopy c;
    // The roots are taken as they really lie, so a link to either root itself is fine.
    c.source_root = snapshot_fs::resolve(source).value_or(source);
    if (destination.has_parent_path())
        QM_TRY_VOID(add_path_context(create_dir_all(destination.parent_path()), "creating {}", destination));
    bool fresh = QM_TRY(add_path_context(make_dest_dir(c, destination, true), "creating {}", destination));
    c.dest_root = snapshot_fs::resolve(destination).value_or(destination);
    QM_TRY_VOID(copy_tree(c, source, destination, fresh));
    return c.count;
}

bool has_account_config(const fs::path& steam_dir, const GameDef& game, uint32_t account_id) {
    const fs::path base = app_userdata_dir(steam_dir, account_id, game.steam_app_id);
    return std::any_of(game.paths.begin(), game.paths.end(),
                       [&](const std::string& p) { return dir_has_entries(base / game_path(p)); });
}

Result<uint64_t> copy_account_files(const fs::path& steam_dir, const GameDef& game, uint32_t account_id,
                                    const fs::path& destination) {
    fs::path base = app_userdata_dir(steam_dir, account_id, game.steam_app_id);
    uint64_t total = 0;
    for (const auto& p : game.paths) {
        fs::path src = base / game_path(p);
        if (!path_is_dir(src)) continue;
        total += QM_TRY(copy_folder_tree(src, destination / game_path(p)));
    }
    if (total == 0)
        return Error(fmt::format("no {} config files found for this account in {}", game.name, path_display(base)));
    return total;
}

Result<SnapshotEntry> create_snapshot(const fs::path& steam_dir, const GameDef& game, const SteamAccount& account,
                                      std::string_view name, bool automatic, const LocalClock& clock) {
    return create_snapshot_keeping(steam_dir, game, account, name, automatic, clock, nullptr);
}

Result<std::map<std::string, std::string>> collect_account_config_files(const fs::path& steam_dir, const GameDef& game,
                                                                         uint32_t account_id) {
    fs::path base = app_userdata_dir(steam_dir, account_id, game.steam_app_id);
    std::map<std::string, std::string> out;
    for (const auto& p : game.paths) {
        fs::path dir = base / game_path(p);
        auto entries = snapshot_fs::list_dir(dir, true);
        if (!entries) continue;
        for (const auto& e : *entries) {
            // Regular files only: a link or a special file (a pipe would block the read) is
            // never uploaded.
            if (e.error || e.kind != EntryKind::file || e.size > kMaxUploadFile) continue;
            std::string key = fmt::format("{}/{}", trim_slashes_end(p), path_display(e.name));
            if (!check_snapshot_file_name(game.paths, key)) continue;
            out[key] = QM_TRY(read_file(dir / e.name));
        }
    }
    if (out.empty()) return Error(fmt::format("no {} config files found for this account", game.name));
    return out;
}

Result<uint64_t> restore_snapshot(const fs::path& steam_dir, const GameDef& game, const SnapshotEntry& snapshot,
                                  const SteamAccount& target, const LocalClock& clock) {
    std::lock_guard lock(snapshot_store_mutex());
    if (is_process_running(game.process))
        return Error(fmt::format("{} is running ({}); close it first or it will overwrite the restored files on exit",
                                 game.name, game.process));
    if (has_account_config(steam_dir, game, target.account_id)) {
        std::string name =
            fmt::format("Before restore of \"{}\" to {}", snapshot.meta.name, steam_account_label(target));
        // The safety snapshot's pruning must not take the snapshot being restored.
        QM_TRY(add_context(create_snapshot_keeping(steam_dir, game, target, name, true, clock, &snapshot.path),
                           "safety backup of the target account failed; nothing was changed"));
    }
    const fs::path target_dir = app_userdata_dir(steam_dir, target.account_id, game.steam_app_id);
    fs::path source_root = snapshot.path / "files";
    uint64_t total = 0;
    for (const auto& p : game.paths) {
        fs::path src = source_root / game_path(p);
        if (!path_is_dir(src)) continue;
        total += QM_TRY(copy_folder_tree(src, target_dir / game_path(p)));
    }
    if (total == 0) return Error(fmt::format("snapshot \"{}\" contains no files", snapshot.meta.name));
    return total;
}

Result<uint64_t> refresh_snapshot(const fs::path& steam_dir, const GameDef& game, const SnapshotEntry& snapshot,
                                  const LocalClock& clock) {
    std::lock_guard lock(snapshot_store_mutex());
    const fs::path files = snapshot.path / "files";
    const fs::path staging = snapshot.path / "files.new";
    const fs::path old = snapshot.path / "files.old";
    if (path_exists(staging)) (void)remove_dir_all(staging);
    uint64_t count = QM_TRY(copy_account_files(steam_dir, game, snapshot.meta.source_account_id, staging));

    // Swap by renames, so the snapshot never holds a half-removed files folder: a failure
    // leaves the old files in place.
    if (path_exists(old)) QM_TRY_VOID(remove_dir_all(old));
    const bool had_files = path_exists(files);
    if (had_files) QM_TRY_VOID(rename_path(files, old));
    if (auto s = rename_path(staging, files); !s) {
        if (had_files) (void)rename_path(old, files);
        return std::move(s).error();
    }
    SnapshotMeta meta = snapshot.meta;
    meta.created = clock();
    meta.files = count;
    if (auto s = write_snapshot_meta(snapshot.path, meta); !s) {
        // Put the old files back so they match the snapshot.json that stayed.
        if (had_files && rename_path(files, staging)) (void)rename_path(old, files);
        return std::move(s).error();
    }
    if (had_files) (void)remove_dir_all(old);  // a leftover is cleared by the next refresh
    return count;
}

Status delete_snapshot(const SnapshotEntry& snapshot) {
    std::lock_guard lock(snapshot_store_mutex());
    return add_deleting_context(remove_dir_all(snapshot.path), snapshot);
}

Result<SnapshotEntry> import_cloud_snapshot(const GameDef& game, std::string_view name, std::string_view source_label,
                                            const std::map<std::string, std::string>& files, const LocalClock& clock) {
    std::lock_guard lock(snapshot_store_mutex());
    const LocalDateTime now = clock();
    std::string base = fmt::format("{}-{}", format_local(now, "%Y%m%d-%H%M%S"), sanitize_snapshot_label(name));
    // A fresh folder, never one of an earlier import of the same name.
    return add_snapshot(backups_dir(game.id), base, [&](const fs::path& folder) -> Result<SnapshotMeta> {
        uint64_t written = 0;
        for (const auto& [file_name, content] : files) {
            auto rel = check_snapshot_file_name(game.paths, file_name);
            if (!rel) continue;
            fs::path target = folder / "files" / *rel;
            QM_TRY_VOID(add_path_context(create_dir_all(target.parent_path()), "creating {}", target.parent_path()));
            QM_TRY_VOID(add_path_context(write_file_atomic(target, content), "writing {}", target));
            ++written;
        }
        if (written == 0) return Error("the downloaded config contained no usable files");
        return SnapshotMeta{std::string(name), game.id, 0, std::string(source_label), now, written, false};
    });
}

Status add_deleting_context(Status r, const SnapshotEntry& snapshot) {
    return add_path_context(std::move(r), "deleting {}", snapshot.path);
}

void restore_snapshot_action(const std::optional<fs::path>& steam_dir, const GameDef& game, std::string_view snapshot_id,
                             const SteamAccount& target, const SnapshotReport& report) {
    std::unique_lock lock(snapshot_store_mutex());
    Result<std::string> r = [&]() -> Result<std::string> {
        if (!steam_dir) return Error("Steam not found");
        auto snapshot = find_snapshot(game.id, snapshot_id);
        if (!snapshot) return Error("snapshot missing");
        uint64_t n = QM_TRY(restore_snapshot(*steam_dir, game, *snapshot, target));
        return fmt::format("Restored \"{}\" to {} ({} files)", snapshot->meta.name, steam_account_label(target), n);
    }();
    lock.unlock();
    report(r);
}

void delete_snapshot_action(const GameDef& game, std::string_view snapshot_id, std::vector<AutoRestoreLink>& links,
                            const SnapshotReport& report) {
    std::unique_lock lock(snapshot_store_mutex());
    std::optional<Result<std::string>> r;
    if (auto snapshot = find_snapshot(game.id, snapshot_id)) {
        Status s = delete_snapshot(*snapshot);
        r = s ? Result<std::string>(fmt::format("Deleted \"{}\"", snapshot->meta.name))
              : Result<std::string>(std::move(s).error());
    }
    lock.unlock();
    std::erase_if(links, [&](const AutoRestoreLink& l) { return l.game_id == game.id && l.snapshot == snapshot_id; });
    if (r) report(*r);
}

}  // namespace qm
