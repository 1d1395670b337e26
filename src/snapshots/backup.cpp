#include "backup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/dir_list.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "folder_names.hpp"
#include "platform/file_batch.hpp"
#include "platform/system.hpp"
#include "store_parts.hpp"
#include "tree_copy.hpp"

namespace qm {

namespace fs = std::filesystem;
using dirs::EntryKind;

namespace {

constexpr size_t kKeepAutomatic = 10;
constexpr uint64_t kMaxUploadFile = 1024 * 1024;

// Claims a fresh folder under `dir` for a snapshot created at `created` with `label`, the
// next name on a clash. Creation itself is the test, so two threads or processes never share
// a folder.
Result<std::pair<std::string, fs::path>> claim_folder(const fs::path& dir, const LocalDateTime& created,
                                                      std::string_view label) {
    QM_TRY_VOID(add_path_context(create_dir_all(dir), "creating {}", dir));
    for (uint64_t n = 1;; ++n) {
        std::string name = snapshot_folder_name(created, label, n);
        fs::path p = dir / path_from_utf8(name);
        const bool made = QM_TRY(add_path_context(create_dir_exclusive(p), "creating {}", p));
        if (made) return std::pair{name, p};
    }
}

// Claims a folder and has `fill` put the files in and give the record. Whatever fails, the
// folder goes again: one without its snapshot.json is never listed, so nothing would remove it.
template <class Fill>
Result<SnapshotEntry> add_snapshot(const fs::path& dir, const LocalDateTime& created, std::string_view label, Fill fill) {
    auto [id, folder] = QM_TRY(claim_folder(dir, created, label));
    // A folder: made in one step, and without a flush of its own.
    Result<bool> marked = add_path_context(create_dir_exclusive(folder / kCreating), "creating {}", folder / kCreating);
    Result<SnapshotMeta> meta = marked ? fill(folder) : Result<SnapshotMeta>(marked.error());
    Status written = meta ? write_snapshot_meta(folder, *meta) : Status(meta.error());
    if (!written) {
        (void)remove_dir_all(folder);
        return std::move(written).error();
    }
    // Listed from now on; a mark a failure leaves changes nothing.
    (void)remove_dir_all(folder / kCreating);
    return SnapshotEntry{id, folder, std::move(*meta)};
}

// A snapshot folder is taken out of the list by renaming it to a name listing skips; only
// then is it removed, so a kill in the middle never leaves a listed, half-removed snapshot.
constexpr std::string_view kRemovingPrefix = ".removing-";

Status remove_snapshot_folder(const fs::path& folder) {
    const fs::path dir = folder.parent_path();
    const std::string id = path_display(folder.filename());
    fs::path aside;
    for (uint64_t n = 1;; ++n) {
        aside = dir / path_from_utf8(n == 1 ? fmt::format("{}{}", kRemovingPrefix, id)
                                            : fmt::format("{}{}-{}", kRemovingPrefix, id, n));
        if (!path_exists(aside)) break;
    }
    QM_TRY_VOID(rename_path(folder, aside));
    // What stays (a file held open) is out of the list; it goes at the next start.
    (void)remove_dir_all(aside);
    return {};
}

// A refresh stages the new files in files.new and the new record in snapshot.json.new;
// the record written there is the sign that the staged files are complete. The steps
// after it only rename, and each state between them is finished or undone by settle_folder.
const fs::path kFilesNew = "files.new";
const fs::path kFilesOld = "files.old";

// Brings a folder that a refresh left midway to a whole snapshot: forward when the new
// record was written, else back to the old files.
void settle_folder(const fs::path& folder) {
    const fs::path files = folder / kFiles, staged = folder / kFilesNew, old = folder / kFilesOld;
    const fs::path meta_new = folder / kMetaNew;
    bool has_new_meta = path_exists(meta_new), has_staged = path_exists(staged), has_old = path_exists(old);
    if (!has_new_meta && !has_staged && !has_old) return;
    if (has_new_meta && has_staged) {
        if (path_exists(files) && (has_old || !rename_path(files, old))) return;
        if (!rename_path(staged, files)) return;
    }
    if (has_new_meta) {
        if (path_exists(files) && !rename_path(meta_new, folder / "snapshot.json")) return;
        (void)remove_file(meta_new);
    }
    if (!path_exists(files) && path_exists(old) && !rename_path(old, files)) return;
    if (path_exists(staged)) (void)remove_dir_all(staged);
    if (path_exists(old)) (void)remove_dir_all(old);
}

std::vector<SnapshotEntry> list_snapshots_in(const fs::path& dir) {
    std::vector<SnapshotEntry> out;
    auto entries = dirs::list_dir(dir);
    if (!entries) return out;
    for (const auto& e : *entries) {
        if (e.error || is_removing_name(e.name)) continue;
        settle_folder(dir / e.name);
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
        (void)add_deleting_context(remove_snapshot_folder(e.path), e);
    }
}

// The game's paths of one account into `destination`, the files through `batch` when set.
Result<CopiedFiles> copy_account_files_into(const fs::path& steam_dir, const GameDef& game, uint32_t account_id,
                                            const fs::path& destination, FileBatch* batch) {
    const fs::path base = app_userdata_dir(steam_dir, account_id, game.steam_app_id);
    TreeCopy c;
    c.batch = batch;
    QM_TRY_VOID(copy_game_paths(c, game, base, destination));
    if (c.copied.empty())
        return Error(fmt::format("no {} config files found for this account in {}", game.name, path_display(base)));
    return copied_files(c);
}

}  // namespace

bool is_removing_name(const fs::path& name) { return path_display(name).starts_with(kRemovingPrefix); }

Result<SnapshotEntry> create_snapshot_keeping(const fs::path& steam_dir, const GameDef& game,
                                              const SteamAccount& account, std::string_view name, bool automatic,
                                              const LocalClock& clock, const fs::path* keep) {
    std::lock_guard lock(snapshot_store_mutex());
    const LocalDateTime now = clock();
    const std::string account_label = steam_account_label(account);
    std::string label(trim(name));
    if (label.empty()) label = fmt::format("{} {}", account_label, format_local(now, "%Y-%m-%d %H:%M"));
    std::vector<std::string> skipped;
    auto copy = [&](const fs::path& folder) -> Result<SnapshotMeta> {
        // Every file first, one flush for all of them, and only then the record that lists it.
        FileBatch batch;
        CopiedFiles copied =
            QM_TRY(copy_account_files_into(steam_dir, game, account.account_id, folder / kFiles, &batch));
        QM_TRY_VOID(add_path_context(batch.flush(), "writing {}", folder / kFiles));
        skipped = std::move(copied.skipped);
        return SnapshotMeta{label, game.id, account.account_id, account_label, now, copied.count, automatic};
    };
    SnapshotEntry entry = QM_TRY(add_snapshot(backups_dir(game.id), now, label, copy));
    entry.skipped = std::move(skipped);
    if (automatic) prune_automatic(game.id, entry.path, keep);
    return entry;
}

std::recursive_mutex& snapshot_store_mutex() {
    static std::recursive_mutex m;
    return m;
}

fs::path backups_dir(std::string_view game_id) { return settings_dir() / "backups" / path_from_utf8(game_id); }

fs::path restore_records_dir() { return settings_dir() / "restores"; }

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

bool has_account_config(const fs::path& steam_dir, const GameDef& game, uint32_t account_id) {
    const fs::path base = app_userdata_dir(steam_dir, account_id, game.steam_app_id);
    return std::any_of(game.paths.begin(), game.paths.end(),
                       [&](const std::string& p) { return dir_has_entries(base / game_path(p)); });
}

Result<SnapshotEntry> create_snapshot(const fs::path& steam_dir, const GameDef& game, const SteamAccount& account,
                                      std::string_view name, bool automatic, const LocalClock& clock) {
    return create_snapshot_keeping(steam_dir, game, account, name, automatic, clock, nullptr);
}

Result<std::map<std::string, std::string>> collect_account_config_files(const fs::path& steam_dir, const GameDef& game,
                                                                         uint32_t account_id) {
    fs::path base = app_userdata_dir(steam_dir, account_id, game.steam_app_id);
    std::map<std::string, std::string> out;
    size_t links = 0;
    for (const auto& p : game.paths) {
        fs::path dir = base / game_path(p);
        auto entries = dirs::list_dir(dir, true);
        if (!entries) continue;
        for (const auto& e : *entries) {
            // Regular files only: a link or a special file (a pipe would block the read) is
            // never uploaded.
            std::error_code ec;
            if (!e.error && e.kind == EntryKind::link && fs::is_regular_file(dir / e.name, ec)) ++links;
            if (e.error || e.kind != EntryKind::file || e.size > kMaxUploadFile) continue;
            std::string key = fmt::format("{}/{}", trim_slashes_end(p), path_display(e.name));
            if (!check_snapshot_file_name(game.paths, key)) continue;
            out[key] = QM_TRY(read_file(dir / e.name, kMaxUploadFile));
        }
    }
    if (out.empty()) {
        // A backup copies through links, so the user has seen these files saved: why they are
        // left out comes first.
        if (links > 0)
            return Error(fmt::format("this account's {} which uploads leave out; it has no other {} config files",
                                     links == 1 ? std::string("config file is a link,")
                                                : fmt::format("{} config files are links,", links),
                                     game.name));
        return Error(fmt::format("no {} config files found for this account", game.name));
    }
    return out;
}

Result<CopiedFiles> refresh_snapshot(const fs::path& steam_dir, const GameDef& game, const SnapshotEntry& snapshot,
                                     const LocalClock& clock) {
    std::lock_guard lock(snapshot_store_mutex());
    const fs::path& folder = snapshot.path;
    settle_folder(folder);
    const fs::path staged = folder / kFilesNew, files = folder / kFiles, old = folder / kFilesOld;
    const fs::path meta_new = folder / kMetaNew, record = folder / "snapshot.json";
    if (path_exists(staged)) (void)remove_dir_all(staged);
    FileBatch batch;
    CopiedFiles copied =
        QM_TRY(copy_account_files_into(steam_dir, game, snapshot.meta.source_account_id, staged, &batch));
    QM_TRY_VOID(add_path_context(batch.flush(), "writing {}", staged));
    if (path_exists(old)) QM_TRY_VOID(remove_dir_all(old));

    SnapshotMeta meta = snapshot.meta;
    meta.created = clock();
    meta.files = copied.count;
    Status s = add_path_context(write_file_atomic(meta_new, snapshot_meta_json(meta)), "writing {}", record);
    // From here on every step is a rename; a kill between them is settled at the next use.
    bool moved_old = false, moved_new = false;
    if (s && path_exists(files)) moved_old = (s = rename_path(files, old)).ok();
    if (s) moved_new = (s = rename_path(staged, files)).ok();
    if (s) s = add_path_context(rename_path(meta_new, record), "writing {}", record);
    if (!s) {
        // Back to the old files, which match the record that stayed. Should even that fail,
        // the new record stays and the next use finishes the refresh instead.
        if (!moved_new || rename_path(files, staged)) {
            (void)remove_file(meta_new);
            if (moved_old) (void)rename_path(old, files);
        }
        if (path_exists(staged)) (void)remove_dir_all(staged);
        return std::move(s).error();
    }
    if (path_exists(old)) (void)remove_dir_all(old);  // a leftover goes at the next use
    return copied;
}

Status delete_snapshot(const SnapshotEntry& snapshot) {
    std::lock_guard lock(snapshot_store_mutex());
    return add_deleting_context(remove_snapshot_folder(snapshot.path), snapshot);
}

Result<SnapshotEntry> import_cloud_snapshot(const GameDef& game, std::string_view name, std::string_view source_label,
                                            const std::map<std::string, std::string>& files, const LocalClock& clock) {
    std::lock_guard lock(snapshot_store_mutex());
    const LocalDateTime now = clock();
    // A fresh folder, never one of an earlier import of the same name.
    return add_snapshot(backups_dir(game.id), now, name, [&](const fs::path& folder) -> Result<SnapshotMeta> {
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

void delete_snapshot_action(const GameDef& game, std::string_view snapshot_id, const SnapshotReport& report) {
    std::unique_lock lock(snapshot_store_mutex());
    std::optional<Result<std::string>> r;
    if (auto snapshot = find_snapshot(game.id, snapshot_id)) {
        Status s = delete_snapshot(*snapshot);
        r = s ? Result<std::string>(fmt::format("Deleted \"{}\"", snapshot->meta.name))
              : Result<std::string>(std::move(s).error());
    }
    lock.unlock();
    if (r) report(*r);
}

void forget_snapshot_links(std::vector<AutoRestoreLink>& links, const GameDef& game, std::string_view snapshot_id) {
    std::erase_if(links, [&](const AutoRestoreLink& l) { return l.game_id == game.id && l.snapshot == snapshot_id; });
}

}  // namespace qm
