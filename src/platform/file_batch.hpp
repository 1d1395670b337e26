// Many files written with one flush for all of them, in place of write_file_atomic's flush
// per file, and from a few threads at once: most of the work is the system's, and it spreads
// over the cores.
//
// copy_files writes into a fresh folder that nothing lists yet (a snapshot being made): each
// file goes straight to its name, and the caller lists nothing that holds them before flush
// succeeded.
//
// stage_copies replaces files that exist (a restore): each copy goes to a file beside its
// destination, flush makes all of them durable, and only then replace_staged moves each over
// its file, keeping the original under a second name until every move is made. A folder the
// destination lacks is filled under a name of its own beside where it goes and moved in whole
// (stage_folder). Every file ends whole old or whole new at every moment, and the change as a
// whole too: when a move fails, the ones made are undone. Nothing changes at all when a copy
// fails, and what was staged goes with the batch.
//
// Such a batch keeps a record of what it does in a file of its own (keep_record), held open
// while it works. Should the process be killed, settle_file_batches brings everything back at
// the next start, from the record: each original in place again, each added file and folder
// out again, every staged file gone (or, once all moves were made, only the originals gone).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

// One file to copy: the bytes of `from` go to `to`.
struct FileCopy {
    std::filesystem::path from;
    std::filesystem::path to;
};

class FileBatch {
public:
    FileBatch();
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // Keeps the batch's record in a new file in `dir` (created when missing). Called before
    // anything is staged; a batch without one is undone only while its process lives.
    Status keep_record(const std::filesystem::path& dir);
    // Copies the bytes of each regular file `from` (links followed) to its `to`, which must
    // not exist yet.
    // On failure `failed` is the index of the first copy in list order that failed; the copies
    // before it are done, none after it is needed. With `gone`, a `from` that is not there
    // (another program replaced or removed it since it was listed, or the system can't open a
    // file of its name) is left out, its index in `gone`, in list order.
    Status copy_files(const std::vector<FileCopy>& copies, size_t& failed, std::vector<size_t>* gone = nullptr);
    // Copies the bytes of each regular file `from` (links followed) to a file beside what its
    // `to` names (the final target when `to` is a link, see write_target). Fails, with `failed`
    // as above, when a file could not be replaced. Several destinations that lead to one file
    // give it the bytes of the last of them. The files are staged in list order.
    Status stage_copies(const std::vector<FileCopy>& copies, size_t& failed);
    // Creates an empty folder beside `target` (which does not exist) and gives its path, for
    // the caller to fill through copy_files: replace_staged moves it to `target` in its turn,
    // whole. Until then it goes with the batch, with everything in it.
    Result<std::filesystem::path> stage_folder(const std::filesystem::path& target);
    // Makes every file copied or staged so far durable, names and the record included.
    Status flush();
    // Moves the staged folders and files in place in the order staged and makes the moves
    // durable: all or nothing. When a move fails, those made before it are undone, last first;
    // `failed` is then the number of the move that failed (the number of moves when making
    // them durable failed), and `not_undone` the numbers of the moves that could not be undone
    // (the next start undoes them). Ends the batch either way.
    Status replace_staged(size_t& failed, std::vector<size_t>& not_undone);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether this system can't open a file of this name at all, though another one made it (under
// Wine, a name of the host's with a character or a device name Windows refuses).
bool is_name_the_system_cannot_open(std::string_view name);

// Whether a file name is one a batch gives the files and folders it stages or sets aside
// (".<name>.<16 hex>.new" and ".old", or ".lnew" and ".lold" with a hash for the name).
bool is_batch_file_name(std::string_view name);

// What settling the batches of processes that are gone leaves the user to know.
struct SettledBatches {
    // Files a batch put in place that something wrote or replaced since (an editor writing in
    // place or saving through a file of its own): they keep what they hold now.
    std::vector<std::filesystem::path> written_since;
    // Files whose originals could not be put back (the file can't be replaced now): each keeps
    // the batch's file meanwhile, and its original stays at `original`, with the record, until
    // a start can put it back; `why` says what stopped it.
    struct NotPutBack {
        std::filesystem::path file, original;
        std::string why;
    };
    std::vector<NotPutBack> not_put_back;
    // Files of a record of the first form, which can't tell whether something wrote them since
    // the batch put them in place: each keeps what it holds now, and its original, when it
    // replaced one, stays at `original`, with the record.
    struct Unsure {
        std::filesystem::path file;
        std::optional<std::filesystem::path> original;
    };
    std::vector<Unsure> unsure;
};

// At start: settles the batches whose records are in `dir` and whose processes are gone, as
// described above; a batch still at work in another process is left alone. A record whose
// batch could not be settled whole stays for the next start, and so does every original that
// did not go back. A file the batch put in place that was written since keeps what it holds
// now.
SettledBatches settle_file_batches(const std::filesystem::path& dir);

// For tests: when set, called before each rename replace_staged makes, with the number of the
// move, the file or folder it puts in place, and whether the original is set aside already (a
// move that sets it aside then is asked twice); an error it returns stands for the rename's own.
using BatchMoveHook = std::function<Status(size_t move, const std::filesystem::path& target, bool original_aside)>;
void set_batch_move_hook(BatchMoveHook hook);
// For tests: when set, called as each copy of copy_files begins, with the file it copies.
using BatchCopyHook = std::function<void(const std::filesystem::path& from)>;
void set_batch_copy_hook(BatchCopyHook hook);

}  // namespace qm
