#include "backup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/file_batch.hpp"
#include "store_parts.hpp"
#include "tree_copy.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string restored_before_failure(const std::vector<std::string>& copied) {
    if (copied.empty()) return "nothing was restored";
    return fmt::format("restored {} before the failure ({}); the next start undoes {}", file_count(copied.size()),
                       join_names(copied), copied.size() == 1 ? "it" : "them");
}

}  // namespace

Result<CopiedFiles> restore_snapshot(const fs::path& steam_dir, const GameDef& game, const SnapshotEntry& snapshot,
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
    if (c.copied.empty())
        return Error(fmt::format("snapshot \"{}\" contains no files{}", snapshot.meta.name, skipped_note(c.skipped)));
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
    return copied_files(c);
}

void restore_snapshot_action(const std::optional<fs::path>& steam_dir, const GameDef& game, std::string_view snapshot_id,
                             const SteamAccount& target, const ProcessProbe& is_running, const SnapshotReport& report) {
    std::unique_lock lock(snapshot_store_mutex());
    Result<std::string> r = [&]() -> Result<std::string> {
        if (!steam_dir) return Error("Steam not found");
        auto snapshot = find_snapshot(game.id, snapshot_id);
        if (!snapshot) return Error("snapshot missing");
        const CopiedFiles restored = QM_TRY(restore_snapshot(*steam_dir, game, *snapshot, target, is_running));
        std::string text = fmt::format("Restored \"{}\" to {} ({})", snapshot->meta.name, steam_account_label(target),
                                       file_count(restored.count));
        // A file left out is one the account did not get back: said as a snapshot says it.
        if (!restored.skipped.empty()) return Error(text + skipped_note(restored.skipped));
        return text;
    }();
    lock.unlock();
    report(r);
}

}  // namespace qm
