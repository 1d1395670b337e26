#include "backup.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/dir_list.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform/file_batch.hpp"
#include "platform/system.hpp"

namespace qm {

namespace fs = std::filesystem;
using dirs::EntryKind;

namespace {

constexpr size_t kKeepAutomatic = 10;
constexpr uint64_t kMaxUploadFile = 1024 * 1024;

// A game path such as "local/cfg" as a relative path with the system's separators, without
// a separator at its end (a folder moved in whole is named after its last part).
fs::path game_path(const std::string& p) {
    fs::path out = path_from_utf8(p).make_preferred();
    while (!out.empty() && !out.has_filename() && out.parent_path() != out) out = out.parent_path();
    return out;
}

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
    // Files go here when set, flushed together at the end: written straight to their names
    // into a folder just made (nothing there can be a link), or staged beside the files they
    // replace when `stage` is set. The walk lists them, and copy_listed has the batch copy
    // them all at once.
    FileBatch* batch = nullptr;
    bool stage = false;
    // A restore fills a folder the account lacks under a name of the batch's, and the batch
    // moves it in whole (one move in place of one a file): `new_folders` are their final paths,
    // in the batch's order, and the walk is inside the last one while this is set.
    bool in_new_folder = false;
    std::vector<fs::path> new_folders;
    fs::path new_folder_temp;            // the temporary name of the last of new_folders
    std::vector<FileCopy> new_files;     // into folders this copy made
    std::vector<fs::path> new_file_targets;  // in a restore, where each of new_files ends up
    std::vector<FileCopy> staged_files;  // each beside the file it replaces (or adds)
    // Per copied file, what puts it in place in a restore: its new folder's number, or (when
    // false) its number among the staged files, which the batch moves after the folders.
    std::vector<std::pair<bool, size_t>> placed_by;
    std::vector<std::string> copied;   // shown names, in copy order
    std::vector<std::string> skipped;  // shown names of entries that are not files

    // The number, in the batch's order of moves, of what puts copied file `i` in place.
    size_t move_of(size_t i) const {
        return placed_by[i].first ? placed_by[i].second : new_folders.size() + placed_by[i].second;
    }
};

// A name as the user reads it: below the game path, with "/" between folders.
std::string shown_name(const std::string& parent, const fs::path& name) {
    std::string n = path_display(name);
    return parent.empty() ? n : parent + "/" + n;
}

// An entry a copy leaves out: its shown name and why, in the words reading it would give.
std::string left_out(const std::string& name, const fs::path& entry) {
    return fmt::format("{}: {}", name, unreadable_file_error(entry, Error("it is not a file")).display());
}

// The copy goes beside the destination and is renamed over it, so it ends whole old or new.
// A destination that is a link (the user's dotfiles) stays one: its target gets the bytes.
Status copy_one_file(TreeCopy& c, const fs::path& from, const fs::path& to, std::string name) {
    if (c.batch && c.stage && !c.in_new_folder) {
        c.placed_by.emplace_back(false, c.staged_files.size());
        c.staged_files.push_back({from, to});
    } else if (c.batch) {
        if (c.stage) {
            c.placed_by.emplace_back(true, c.new_folders.size() - 1);
            c.new_file_targets.push_back(c.new_folders.back() / to.lexically_relative(c.new_folder_temp));
        }
        c.new_files.push_back({from, to});
    } else {
        QM_TRY_VOID(add_copying_context(copy_file_atomic(from, to), from));
    }
    c.copied.push_back(std::move(name));
    return {};
}

// Has the batch copy the files the walk listed.
Status copy_listed(TreeCopy& c) {
    if (!c.batch) return {};
    size_t failed = 0;
    if (!c.new_files.empty())
        if (Status s = c.batch->copy_files(c.new_files, failed); !s)
            // A restore names the account's file, as below; a snapshot being made, the file copied.
            return c.stage ? add_path_context(std::move(s), "writing {}", c.new_file_targets[failed])
                           : add_copying_context(std::move(s), c.new_files[failed].from);
    if (!c.staged_files.empty())
        // The user knows the file being replaced, so the error names it.
        if (Status s = c.batch->stage_copies(c.staged_files, failed); !s)
            return add_path_context(std::move(s), "writing {}", c.staged_files[failed].to);
    return {};
}

// Creates `dir` and its missing parents. Creating is the test: a folder that is there already
// costs one call, a new one whose parent is there one too.
Status make_dirs(const fs::path& dir) {
    auto made = create_dir_exclusive(dir);
    if (!made) {
        const fs::path parent = dir.parent_path();
        // A missing parent: made first, then this one again. Any other failure is the system's word.
        if (parent.empty() || parent == dir || path_exists(parent))
            return add_path_context(Status(std::move(made).error()), "creating {}", dir);
        QM_TRY_VOID(make_dirs(parent));
        made = add_path_context(create_dir_exclusive(dir), "creating {}", dir);
        if (!made) return std::move(made).error();
    }
    // Something of that name is there: a folder (or a link to one) is filled where it lies.
    if (!*made && !path_is_dir(dir)) return add_path_context(create_dir_all(dir), "creating {}", dir);
    return {};
}

// Makes the destination folder `dir` and gives where its files go: `dir` itself, or in a
// restore, when `dir` is not there, a place in a folder the batch fills beside the highest
// folder missing on the way and moves in whole after the flush (the walk is then inside it).
// So a restore that ends without its moves leaves no folder behind either.
Result<fs::path> enter_dir(TreeCopy& c, const fs::path& dir) {
    if (!c.stage || c.in_new_folder || path_exists(dir)) {
        QM_TRY_VOID(make_dirs(dir));
        return dir;
    }
    fs::path top = dir;
    while (top.has_relative_path() && top.parent_path() != top && !path_exists(top.parent_path())) top = top.parent_path();
    const fs::path staged = QM_TRY(add_path_context(c.batch->stage_folder(top), "creating {}", top));
    c.new_folders.push_back(top);
    c.new_folder_temp = staged;
    c.in_new_folder = true;
    if (top == dir) return staged;
    const fs::path into = staged / dir.lexically_relative(top);
    QM_TRY_VOID(add_path_context(create_dir_all(into), "creating {}", dir));
    return into;
}

// Copies the tree `src` into the destination folder `dst`, which enter_dir makes.
Status copy_into(TreeCopy& c, const fs::path& src, const fs::path& dst, const std::string& shown);

Status copy_tree(TreeCopy& c, const fs::path& src, const fs::path& dst, const std::string& shown) {
    auto entries = QM_TRY(add_path_context(dirs::list_dir(src), "reading {}", src));
    for (auto& e : entries) {
        if (e.error) return std::move(*e.error);
        // A temporary file of a write that was cut short is no config, nor is what a restore
        // stages or sets aside.
        if (const std::string n = path_display(e.name); is_atomic_temp_name(n) || is_batch_file_name(n)) continue;
        fs::path from = src / e.name;
        fs::path to = dst / e.name;
        std::string name = shown_name(shown, e.name);
        switch (e.kind) {
            case EntryKind::dir: {
                // A folder that is a link to a folder is filled where it lies.
                QM_TRY_VOID(copy_into(c, from, to, name));
                break;
            }
            // A link is copied as the file it leads to, wherever that lies. A link to a folder
            // is not entered (it can loop, or lead anywhere), and a broken one holds nothing.
            case EntryKind::link:
                if (dirs::is_regular_file(from))
                    QM_TRY_VOID(copy_one_file(c, from, to, std::move(name)));
                else
                    c.skipped.push_back(left_out(name, from));
                break;
            case EntryKind::file: QM_TRY_VOID(copy_one_file(c, from, to, std::move(name))); break;
            // A pipe, socket or device holds no config, and copying one fails or blocks.
            case EntryKind::other: c.skipped.push_back(left_out(name, from)); break;
        }
    }
    return {};
}

Status copy_into(TreeCopy& c, const fs::path& src, const fs::path& dst, const std::string& shown) {
    const bool was_in_new_folder = c.in_new_folder;
    const fs::path into = QM_TRY(enter_dir(c, dst));
    Status s = copy_tree(c, src, into, shown);
    c.in_new_folder = was_in_new_folder;
    return s;
}

// Copies each of the game's paths that is a folder under `from` to the same path under `to`.
Status copy_game_paths(TreeCopy& c, const GameDef& game, const fs::path& from, const fs::path& to) {
    for (const auto& p : game.paths) {
        fs::path src = from / game_path(p);
        if (!path_is_dir(src)) continue;
        QM_TRY_VOID(copy_into(c, src, to / game_path(p), std::string(trim_slashes_end(p))));
    }
    return copy_listed(c);
}

// Up to twenty names joined by `separator`, then how many more there are.
std::string join_names(const std::vector<std::string>& names, std::string_view separator = ", ") {
    constexpr size_t kShown = 20;
    std::string out;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) {
        if (i) out += separator;
        out += names[i];
    }
    if (names.size() > kShown) out += fmt::format(" and {} more", names.size() - kShown);
    return out;
}

std::string restored_before_failure(const std::vector<std::string>& copied) {
    if (copied.empty()) return "nothing was restored";
    return fmt::format("restored {} before the failure ({})", file_count(copied.size()), join_names(copied));
}

CopiedFiles copied_files(TreeCopy& c) { return CopiedFiles{c.copied.size(), std::move(c.skipped)}; }

// A snapshot folder is taken out of the list by renaming it to a name listing skips; only
// then is it removed, so a kill in the middle never leaves a listed, half-removed snapshot.
constexpr std::string_view kRemovingPrefix = ".removing-";

bool is_removing_name(const fs::path& name) { return path_display(name).starts_with(kRemovingPrefix); }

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
const fs::path kFiles = "files";
const fs::path kFilesNew = "files.new";
const fs::path kFilesOld = "files.old";
const fs::path kMetaNew = "snapshot.json.new";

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

// Whether a folder name is one the store itself gives: "<%Y%m%d-%H%M%S>-<label>" or that
// with "-<n>" (n from 2) after it, where the label is what sanitize_snapshot_label makes.
bool is_sanitized_label(std::string_view label) {
    if (label.empty()) return true;
    if (label.front() == '-' || label.back() == '-') return false;
    size_t chars = 0;
    for (size_t i = 0; i < label.size(); ++chars) {
        char32_t c = next_code_point(label, i);
        if (c != U'-' && c != U'_' && !is_alphanumeric(c)) return false;
    }
    return chars <= 40;
}

bool is_store_folder_name(std::string_view name) {
    auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    constexpr size_t kStamp = 8 + 1 + 6;  // %Y%m%d-%H%M%S
    if (name.size() < kStamp + 1 || !digits(name.substr(0, 8)) || name[8] != '-' || !digits(name.substr(9, 6)) ||
        name[kStamp] != '-')
        return false;
    std::string_view rest = name.substr(kStamp + 1);
    if (is_sanitized_label(rest)) return true;
    size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos) return false;
    std::string_view n = rest.substr(dash + 1);
    return !n.empty() && n.size() <= 20 && n.front() != '0' && digits(n) && (n.size() > 1 || n.front() >= '2') &&
           is_sanitized_label(rest.substr(0, dash));
}

// The newest change anywhere in a folder (links not followed), or none when something in it
// can't be read.
std::optional<fs::file_time_type> newest_change(const fs::path& folder) {
    std::error_code ec;
    fs::file_time_type newest = fs::last_write_time(folder, ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> todo{folder};
    while (!todo.empty()) {
        fs::path dir = std::move(todo.back());
        todo.pop_back();
        auto entries = dirs::list_dir(dir);
        if (!entries) return std::nullopt;
        for (const auto& e : *entries) {
            if (e.error) return std::nullopt;
            fs::path p = dir / e.name;
            if (e.kind == EntryKind::link) continue;
            fs::file_time_type t = fs::last_write_time(p, ec);
            if (ec) return std::nullopt;
            newest = std::max(newest, t);
            if (e.kind == EntryKind::dir) todo.push_back(std::move(p));
        }
    }
    return newest;
}

// Whether nothing in a folder changed for `min_age` (false when something in it can't be read).
bool untouched_for(const fs::path& folder, std::chrono::seconds min_age) {
    auto changed = newest_change(folder);
    return changed && fs::file_time_type::clock::now() - *changed >= min_age;
}

// A folder a creation that was killed left: named by the store, without a record (nor a
// staged one a refresh would finish), and untouched for `min_age`, so that no creation
// still running in another instance loses its folder.
bool is_abandoned_creation(const fs::path& folder, std::chrono::seconds min_age) {
    if (!is_store_folder_name(path_display(folder.filename()))) return false;
    if (path_exists(folder / "snapshot.json") || path_exists(folder / kMetaNew)) return false;
    return untouched_for(folder, min_age);
}

// The account's own writers (key bindings, convars) write whole files anywhere below the
// game's folder `root`: their temporary files a kill left go, in every folder below it and
// beside the targets of its links to files. No link to a folder is entered: what lies there is
// the user's (a restore that wrote there left a record of it).
void remove_stale_temporaries_below(const fs::path& root, std::chrono::seconds min_age) {
    if (!path_is_dir(root)) return;
    std::vector<fs::path> todo{root};
    while (!todo.empty()) {
        fs::path dir = std::move(todo.back());
        todo.pop_back();
        remove_stale_temp_files(dir, min_age);
        auto entries = dirs::list_dir(dir);
        if (!entries) continue;
        for (const auto& e : *entries)
            if (!e.error && e.kind == EntryKind::dir) todo.push_back(dir / e.name);
    }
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

Result<SnapshotEntry> create_snapshot_keeping(const fs::path& steam_dir, const GameDef& game,
                                              const SteamAccount& account, std::string_view name, bool automatic,
                                              const LocalClock& clock, const fs::path* keep) {
    std::lock_guard lock(snapshot_store_mutex());
    const LocalDateTime now = clock();
    const std::string account_label = steam_account_label(account);
    std::string label(trim(name));
    if (label.empty()) label = fmt::format("{} {}", account_label, format_local(now, "%Y-%m-%d %H:%M"));
    std::string base = fmt::format("{}-{}", format_local(now, "%Y%m%d-%H%M%S"), sanitize_snapshot_label(label));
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
    SnapshotEntry entry = QM_TRY(add_snapshot(backups_dir(game.id), base, copy));
    entry.skipped = std::move(skipped);
    if (automatic) prune_automatic(game.id, entry.path, keep);
    return entry;
}

}  // namespace

std::recursive_mutex& snapshot_store_mutex() {
    static std::recursive_mutex m;
    return m;
}

fs::path backups_dir(std::string_view game_id) { return settings_dir() / "backups" / path_from_utf8(game_id); }

fs::path restore_records_dir() { return settings_dir() / "restores"; }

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

Result<CopiedFiles> copy_folder_tree(const fs::path& source, const fs::path& destination) {
    TreeCopy c;
    QM_TRY_VOID(copy_into(c, source, destination, ""));
    return copied_files(c);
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
    for (const auto& p : game.paths) {
        fs::path dir = base / game_path(p);
        auto entries = dirs::list_dir(dir, true);
        if (!entries) continue;
        for (const auto& e : *entries) {
            // Regular files only: a link or a special file (a pipe would block the read) is
            // never uploaded.
            if (e.error || e.kind != EntryKind::file || e.size > kMaxUploadFile) continue;
            std::string key = fmt::format("{}/{}", trim_slashes_end(p), path_display(e.name));
            if (!check_snapshot_file_name(game.paths, key)) continue;
            out[key] = QM_TRY(read_file(dir / e.name, kMaxUploadFile));
        }
    }
    if (out.empty()) return Error(fmt::format("no {} config files found for this account", game.name));
    return out;
}

Result<uint64_t> restore_snapshot(const fs::path& steam_dir, const GameDef& game, const SnapshotEntry& snapshot,
                                  const SteamAccount& target, const ProcessProbe& is_running,
                                  const LocalClock& clock) {
    std::lock_guard lock(snapshot_store_mutex());
    // Without a way to ask, the game might be running: nothing is written.
    if (!is_running) return Error(fmt::format("can't tell whether {} is running; nothing was restored", game.name));
    if (is_running(game.process))
        return Error(fmt::format("{} is running ({}); close it first or it will overwrite the restored files on exit",
                                 game.name, game.process));
    const fs::path target_dir = app_userdata_dir(steam_dir, target.account_id, game.steam_app_id);
    // Asked before the staged files lie in the account's folders.
    const bool has_config = has_account_config(steam_dir, game, target.account_id);
    // Every file first goes beside the one it replaces (a folder the account lacks, beside
    // where it goes); until all of them are written and durable, nothing of the account
    // changes, and a destination that can't be written stops the restore there. The batch owns
    // all it staged: whatever way this ends before its moves, they go with it.
    FileBatch batch;
    TreeCopy c;
    c.batch = &batch;
    c.stage = true;
    if (auto s = batch.keep_record(restore_records_dir()); !s) return std::move(s).error().context("nothing was restored");
    if (auto s = copy_game_paths(c, game, snapshot.path / kFiles, target_dir); !s)
        return std::move(s).error().context("nothing was restored");
    if (has_config) {
        std::string name =
            fmt::format("Before restore of \"{}\" to {}", snapshot.meta.name, steam_account_label(target));
        // The safety snapshot's pruning must not take the snapshot being restored. (Its flush
        // of the file system on Linux takes the staged files along, so theirs finds little.)
        auto safety = create_snapshot_keeping(steam_dir, game, target, name, true, clock, &snapshot.path);
        if (!safety) return std::move(safety).error().context("safety backup of the target account failed; nothing was changed");
    }
    if (c.copied.empty()) return Error(fmt::format("snapshot \"{}\" contains no files", snapshot.meta.name));
    if (auto s = batch.flush(); !s)
        return add_path_context(std::move(s), "writing {}", target_dir).error().context("nothing was restored");
    size_t failed = 0;
    std::vector<size_t> not_undone;
    if (auto s = batch.replace_staged(failed, not_undone); !s) {
        const size_t folders = c.new_folders.size();
        const fs::path& at = failed < folders                              ? c.new_folders[failed]
                             : failed - folders < c.staged_files.size() ? c.staged_files[failed - folders].to
                                                                         : target_dir;
        Error e = add_path_context(std::move(s), "writing {}", at).error();
        // The moves made before the failure were undone; one that could not be stays new.
        std::vector<std::string> replaced, still_new;
        for (size_t i = 0; i < c.copied.size(); ++i) {
            const size_t move = c.move_of(i);
            if (move < failed) replaced.push_back(c.copied[i]);
            if (std::find(not_undone.begin(), not_undone.end(), move) != not_undone.end()) still_new.push_back(c.copied[i]);
        }
        if (!still_new.empty()) return e.context(restored_before_failure(still_new));
        if (replaced.empty()) return e.context("nothing was restored");
        return e.context(
            fmt::format("nothing was restored; put back the {} replaced before the failure", file_count(replaced.size())));
    }
    return c.copied.size();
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

void remove_snapshot_leftovers(std::chrono::seconds min_age) {
    std::lock_guard lock(snapshot_store_mutex());
    const fs::path root = settings_dir() / "backups";
    auto games = dirs::list_dir(root);
    if (!games) return;
    for (const auto& g : *games) {
        if (g.error || g.kind != EntryKind::dir) continue;
        auto entries = dirs::list_dir(root / g.name);
        if (!entries) continue;
        for (const auto& e : *entries) {
            if (e.error || e.kind != EntryKind::dir) continue;
            const fs::path folder = root / g.name / e.name;
            if (is_removing_name(e.name) || is_abandoned_creation(folder, min_age))
                (void)remove_dir_all(folder);
            else
                remove_stale_temp_files(folder, min_age);
        }
    }
}

void remove_restore_leftovers(const fs::path& steam_dir, const std::vector<GameDef>& games,
                              std::chrono::seconds min_age) {
    std::lock_guard lock(snapshot_store_mutex());
    settle_file_batches(restore_records_dir());
    auto accounts = dirs::list_dir(steam_dir / "userdata");
    if (!accounts) return;
    for (const auto& a : *accounts) {
        if (a.error || a.kind != EntryKind::dir) continue;
        uint32_t id = 0;
        const std::string name = path_display(a.name);
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
        // Only the names Steam gives (what app_userdata_dir builds again from the number).
        if (ec != std::errc() || end != name.data() + name.size() || std::to_string(id) != name) continue;
        for (const GameDef& game : games) {
            const fs::path base = app_userdata_dir(steam_dir, id, game.steam_app_id);
            for (const auto& p : game.paths) {
                const fs::path root = base / game_path(p);
                remove_stale_temporaries_below(root, min_age);
            }
        }
    }
}

std::string file_count(size_t n) { return n == 1 ? std::string("1 file") : fmt::format("{} files", n); }

std::string skipped_note(const std::vector<std::string>& skipped) {
    if (skipped.empty()) return {};
    if (skipped.size() == 1) return fmt::format(" (skipped {})", skipped[0]);
    // Each says why with commas of its own.
    return fmt::format(" (skipped {} entries: {})", skipped.size(), join_names(skipped, "; "));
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
                             const SteamAccount& target, const ProcessProbe& is_running, const SnapshotReport& report) {
    std::unique_lock lock(snapshot_store_mutex());
    Result<std::string> r = [&]() -> Result<std::string> {
        if (!steam_dir) return Error("Steam not found");
        auto snapshot = find_snapshot(game.id, snapshot_id);
        if (!snapshot) return Error("snapshot missing");
        uint64_t n = QM_TRY(restore_snapshot(*steam_dir, game, *snapshot, target, is_running));
        return fmt::format("Restored \"{}\" to {} ({})", snapshot->meta.name, steam_account_label(target), file_count(n));
    }();
    lock.unlock();
    report(r);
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
