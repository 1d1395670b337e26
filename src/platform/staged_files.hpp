// What the file batches of both systems share: the names of what they stage, the record of
// what they did and how it is undone, and how many threads work through a list of files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "core/handle.hpp"
#include "core/parallel.hpp"
#include "platform/file_batch.hpp"

namespace qm {

// A batch's names carry its token, 16 hex digits drawn when it starts: what it stages is
// ".<name>.<token>.new" beside where it goes, an original it replaces ".<name>.<token>.old";
// for a name too long for that, ".<hash of the name>.<token>.lnew" and ".lold".
// A file of move `move` is staged and set aside in a small folder of the batch's beside it,
// ".<move / 32>.<token>.batch", as "<move>.new" and "<move>.old" (`in_folder`); a folder
// moved in whole (and an original of a record of the first form) under the names above.
std::filesystem::path staged_path(const std::filesystem::path& target, const std::string& token, size_t move,
                                  bool in_folder = true);
std::filesystem::path aside_path(const std::filesystem::path& target, const std::string& token, size_t move,
                                 bool in_folder = true);

// The folder a file is written into ("." for a bare name).
inline std::filesystem::path folder_of(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// One move of a batch: what goes to `target`, and whether it replaces a file there.
struct BatchMove {
    enum class Kind { none, add_file, replace_file, folder };
    std::filesystem::path target;  // the final file, links resolved
    std::string id;                // the staged file's or folder's identity (file_identity), as written
    Kind kind = Kind::none;        // none: nothing to move (a later copy goes to the same file)
    bool set_aside = false;        // the original is under its aside name already
};

// What a batch did: the folders it wrote in, its moves, and whether all of them were made.
struct BatchRecord {
    std::string token;
    std::vector<std::filesystem::path> dirs;
    std::vector<BatchMove> moves;
    bool committed = false;
    bool files_told_by_identity_alone = false;  // a record of the first form, ids without size and time
};

// The batch's record file, held open while the batch lives: another process can tell by that
// that the batch is at work.
class RecordFile {
public:
    static Result<RecordFile> create(const std::filesystem::path& p);
    // One whose batch is gone, held now by the caller; none while a batch holds it (or when it
    // can't be opened).
    static std::optional<RecordFile> take_abandoned(const std::filesystem::path& p);
    RecordFile(RecordFile&&) noexcept = default;
    RecordFile& operator=(RecordFile&&) noexcept = default;

    Status append(const std::filesystem::path::string_type& bytes);
    Status sync();
    Result<std::filesystem::path::string_type> read_all();
    // Deletes the file and lets it go.
    void remove();

private:
    RecordFile(std::filesystem::path p) : path_(std::move(p)) {}
    std::filesystem::path path_;
#ifdef _WIN32
    UniqueFile file_;
#else
    UniqueFd file_;
#endif
};

// A batch's record as it is built, in memory and (once keep_in was called) in its file. Moves
// are added as they are staged and written to the file at once before the first is made.
class BatchLedger {
public:
    BatchLedger();
    // Undoes what was staged when the batch was never settled.
    ~BatchLedger();
    BatchLedger(const BatchLedger&) = delete;
    BatchLedger& operator=(const BatchLedger&) = delete;

    const std::string& token() const { return record_.token; }
    std::vector<BatchMove>& moves() { return record_.moves; }

    Status keep_in(const std::filesystem::path& dir);
    // Makes the batch's folder of files in `dir` that move `move` stages in (once, from any
    // thread).
    Status make_files_folder(const std::filesystem::path& dir, size_t move);
    // Before the batch writes in `dir` for the first time.
    Status note_dir(const std::filesystem::path& dir);
    // Writes the moves not written yet to the file and makes it durable.
    Status record_moves();
    // Makes the moves in order, each original set aside first. Stops at the first failure,
    // with `failed` its number.
    Status place(size_t& failed);
    // Notes, durably, that every move was made.
    Status commit();
    // Brings what the batch did to a whole state: forward when it was committed (the originals
    // set aside go), else back, last move first (each original in place again, each added file
    // and folder out again, as long as what is there is what the batch put there). Either way
    // its staged files and folders go, and an original whose file is missing is put back. Gives
    // the numbers of the moves it could not undo. Deletes the record when all went well; else
    // the next start tries again (settle_file_batches), and an original that could not go back
    // stays where the batch keeps it until then.
    std::vector<size_t> settle();

private:
    BatchRecord record_;
    std::optional<RecordFile> file_;
    size_t recorded_moves_ = 0;
    bool settled_ = false;
    std::mutex folders_mutex_;
    std::unordered_set<std::filesystem::path::string_type> folders_made_;
};

// Runs the test's copy hook (set_batch_copy_hook), when set.
void run_batch_copy_hook(const std::filesystem::path& from);

// What each system gives the shared code.
// The identity of what `p` names (links not followed), or none when nothing is there: for a
// file, which file it is, then "|", its size and the time of its last write, so that a write in
// place tells; for a folder, which folder.
std::optional<std::string> file_identity(const std::filesystem::path& p);
// Renames `from` to `to`, replacing a file there when `replace` is set. Where the system makes
// moves durable one by one (Windows), `durable` asks for that before it returns; elsewhere
// sync_dirs does.
Status move_entry(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                  bool durable = true);
// Makes the renames and removals in these folders durable.
Status sync_dirs(const std::vector<std::filesystem::path>& dirs);

// How many threads work on `files` files: one more for every `files_per_thread`, up to `most`.
// Few files go on the calling thread alone.
inline size_t threads_for(size_t files, size_t most, size_t files_per_thread) {
    return std::min(most, files / files_per_thread + 1);
}

// The work of copying is the system's (creating, filling and closing files); a few threads let
// it use a few cores.
inline size_t copy_threads(size_t files) { return threads_for(files, 4, 32); }

// How a batch sets out to stage copies over the account's files, in list order.
template <class Target>
struct StagingPlan {
    std::vector<Target> targets;   // where each copy ends up, links resolved
    std::vector<bool> superseded;  // a later copy goes to the same file, whose bytes it gets
    size_t first_move = 0;         // copy i's move is the ledger's moves()[first_move + i]
};

// Resolves every destination (`resolve(to)` gives a Target with its final `path`) from a few
// threads, stopping at the first failure with `failed` its number; leaves out all but the last of
// several destinations that lead to one file (`key` gives a path as the system compares them);
// and gives each copy its place among the ledger's moves, so that the copies can be staged from
// several threads and still be moved in list order.
template <class Target, class Copies, class Resolve, class Key>
Result<StagingPlan<Target>> plan_staging(BatchLedger& ledger, const Copies& copies, size_t& failed,
                                         Resolve resolve, Key key) {
    const size_t n = copies.size();
    StagingPlan<Target> plan;
    plan.targets.resize(n);
    QM_TRY_VOID(for_each_index_until_failure(
        n, copy_threads(n),
        [&](size_t i) -> Status {
            plan.targets[i] = QM_TRY(resolve(copies[i].to));
            return {};
        },
        failed));
    plan.superseded.resize(n);
    std::unordered_set<decltype(key(plan.targets[0].path))> seen;
    for (size_t i = n; i-- > 0;) plan.superseded[i] = !seen.insert(key(plan.targets[i].path)).second;
    plan.first_move = ledger.moves().size();
    ledger.moves().resize(plan.first_move + n);
    return plan;
}

}  // namespace qm
