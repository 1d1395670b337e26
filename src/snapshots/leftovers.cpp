#include "backup.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/dir_list.hpp"
#include "core/fs.hpp"
#include "folder_names.hpp"
#include "platform/file_batch.hpp"
#include "store_parts.hpp"
#include "tree_copy.hpp"

namespace qm {

namespace fs = std::filesystem;
using dirs::EntryKind;

namespace {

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

// A folder a creation that was killed left: named by the store, holding its mark (or nothing
// at all: killed before the mark), without a record (nor a staged one a refresh would finish),
// and untouched for `min_age`, so that no creation still running in another instance loses its
// folder. A name alone proves nothing: a folder of the user's may look the same.
bool is_abandoned_creation(const fs::path& folder, std::chrono::seconds min_age) {
    if (!is_snapshot_folder_name(path_display(folder.filename()))) return false;
    if (path_exists(folder / "snapshot.json") || path_exists(folder / kMetaNew)) return false;
    if (!path_is_dir(folder / kCreating)) {
        // Killed before its mark: nothing in it.
        auto entries = dirs::list_dir(folder);
        if (!entries || !entries->empty()) return false;
    }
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

// The activity log's lines for what settling the restores a kill cut short left as it was.
std::vector<std::string> settled_restore_notes(const SettledBatches& told) {
    std::vector<std::string> notes;
    const auto one = [](size_t n) { return n == 1; };
    if (const size_t n = told.written_since.size()) {
        std::vector<std::string> names;
        for (const fs::path& p : told.written_since) names.push_back(path_display(p));
        notes.push_back(fmt::format("An interrupted restore was undone; {} written after it {} what {} now: {}",
                                    file_count(n), one(n) ? "keeps" : "keep", one(n) ? "it holds" : "they hold",
                                    join_names(names)));
    }
    if (const size_t n = told.not_put_back.size()) {
        std::vector<std::string> names;
        for (const auto& k : told.not_put_back)
            names.push_back(fmt::format("{} (its original kept at {}; {})", path_display(k.file), path_display(k.original), k.why));
        notes.push_back(fmt::format("An interrupted restore could not put back {} yet: {}; the next start puts {} back "
                                    "once {} can be replaced",
                                    one(n) ? "1 original" : fmt::format("{} originals", n), join_names(names),
                                    one(n) ? "it" : "them", one(n) ? "the file" : "the files"));
    }
    if (const size_t n = told.unsure.size()) {
        std::vector<std::string> names;
        for (const auto& u : told.unsure)
            names.push_back(u.original ? fmt::format("{} (its original kept at {})", path_display(u.file),
                                                     path_display(*u.original))
                                       : path_display(u.file));
        notes.push_back(fmt::format("An interrupted restore of an earlier version can't tell whether {} written after "
                                    "it; {} what {} now: {}",
                                    one(n) ? "1 file was" : fmt::format("{} files were", n), one(n) ? "it keeps" : "they keep",
                                    one(n) ? "it holds" : "they hold", join_names(names)));
    }
    return notes;
}

}  // namespace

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

std::vector<std::string> remove_restore_leftovers(const fs::path& steam_dir, const std::vector<GameDef>& games,
                                                  std::chrono::seconds min_age) {
    std::lock_guard lock(snapshot_store_mutex());
    std::vector<std::string> notes;
    notes = settled_restore_notes(settle_file_batches(restore_records_dir()));
    auto accounts = dirs::list_dir(steam_dir / "userdata");
    if (!accounts) return notes;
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
    return notes;
}

}  // namespace qm
