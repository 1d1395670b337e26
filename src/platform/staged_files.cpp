#include "platform/staged_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <type_traits>
#include <mutex>
#include <random>

#include "core/dir_list.hpp"
#include "core/fs.hpp"
#include "core/parallel.hpp"
#include "platform/file_batch.hpp"

namespace qm {

namespace fs = std::filesystem;
using String = fs::path::string_type;
using Char = String::value_type;

namespace {

constexpr size_t kTokenDigits = 16;
constexpr std::string_view kStagedTail = ".new", kAsideTail = ".old";
// A name that can't take the 22 characters more (the systems allow 255 in a name) is staged
// under one made of a hash of it instead; the record's moves name the file it belongs to.
constexpr size_t kMostNameChars = 255;
constexpr std::string_view kShortStagedTail = ".lnew", kShortAsideTail = ".lold";
// The first form's identities were the files' alone, which a write in place keeps.
constexpr std::string_view kHeader = "quellmark file batch 2", kFirstHeader = "quellmark file batch 1";

std::mutex g_hook_mutex;
BatchMoveHook g_move_hook;
BatchCopyHook g_copy_hook;

String native(std::string_view ascii) { return String(ascii.begin(), ascii.end()); }

// FNV-1a over the name's units: the same in every run and version.
std::string name_hash(const String& name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (Char c : name) {
        h ^= static_cast<uint64_t>(static_cast<std::make_unsigned_t<Char>>(c));
        h *= 0x100000001b3ull;
    }
    return fmt::format("{:016x}", h);
}

// A batch stages its files, and sets their originals aside, in small folders of its own beside
// them, kFilesPerFolder moves to a folder, each file named by its move's number: where a name
// that is not there yet is looked up by reading its whole folder (Wine, whose names ignore case),
// a look-up costs the few entries of such a folder, not the thousands of an account's, and a
// name too long for more characters is never lengthened.
constexpr size_t kFilesPerFolder = 32;
constexpr std::string_view kFolderTail = ".batch";

fs::path files_folder(const fs::path& dir, const std::string& token, size_t move) {
    return dir / fs::path(native(fmt::format(".{}.{}{}", move / kFilesPerFolder, token, kFolderTail)));
}

fs::path batch_name(const fs::path& target, const std::string& token, bool aside) {
    const String file = target.filename().native();
    String name = native(".");
    if (file.size() + 2 + kTokenDigits + kStagedTail.size() <= kMostNameChars) {
        name += file;
        name += native(".") + native(token) + native(aside ? kAsideTail : kStagedTail);
    } else {
        name += native(name_hash(file)) + native(".") + native(token) +
                native(aside ? kShortAsideTail : kShortStagedTail);
    }
    return target.parent_path() / fs::path(std::move(name));
}

bool is_hex(Char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// What a batch's name says: its token, whether it is an original set aside, and the name of
// the file it belongs to (none for a short name: the record's moves tell).
struct BatchName {
    std::string token;
    bool aside = false;
    std::optional<fs::path> target;
};

// The number a batch's folder of files (files_folder) has in its name, when `n` is one's.
std::optional<std::pair<std::string, size_t>> parse_files_folder(const String& n) {
    if (!n.ends_with(native(kFolderTail)) || n.size() < 1 + 1 + 1 + kTokenDigits + kFolderTail.size() || n.front() != '.')
        return std::nullopt;
    const size_t token_at = n.size() - kFolderTail.size() - kTokenDigits;
    if (n[token_at - 1] != '.') return std::nullopt;
    std::string token, number;
    for (size_t i = token_at; i < token_at + kTokenDigits; ++i) {
        if (!is_hex(n[i])) return std::nullopt;
        token += static_cast<char>(n[i]);
    }
    for (size_t i = 1; i + 1 < token_at; ++i) {
        if (n[i] < '0' || n[i] > '9' || number.size() > 15) return std::nullopt;
        number += static_cast<char>(n[i]);
    }
    if (number.empty()) return std::nullopt;
    return std::pair{token, static_cast<size_t>(std::stoull(number))};
}

std::optional<BatchName> parse_batch_name(const String& n) {
    const bool short_form = n.ends_with(native(kShortStagedTail)) || n.ends_with(native(kShortAsideTail));
    const size_t tail_size = short_form ? kShortStagedTail.size() : kStagedTail.size();
    if (n.size() < 1 + 1 + 1 + kTokenDigits + tail_size || n.front() != '.') return std::nullopt;
    const String tail = n.substr(n.size() - tail_size);
    BatchName out;
    if (tail == native(kAsideTail) || tail == native(kShortAsideTail))
        out.aside = true;
    else if (tail != native(kStagedTail) && tail != native(kShortStagedTail))
        return std::nullopt;
    const size_t token_at = n.size() - tail_size - kTokenDigits;
    if (n[token_at - 1] != '.') return std::nullopt;
    for (size_t i = token_at; i < token_at + kTokenDigits; ++i) {
        if (!is_hex(n[i])) return std::nullopt;
        out.token += static_cast<char>(n[i]);
    }
    const String file = n.substr(1, token_at - 2);
    if (!short_form) {
        out.target = fs::path(file);
    } else if (file.size() != kTokenDigits || !std::all_of(file.begin(), file.end(), is_hex)) {
        return std::nullopt;
    }
    return out;
}

// Fields are separated by a NUL, which no path holds.
void add_field(String& out, const String& field) {
    out += field;
    out += Char(0);
}

// Runs `work` over the items from a few threads: removals and renames are the system's work.
template <class Work>
void for_each_item(size_t n, Work&& work) {
    for_each_index_parallel(n, copy_threads(n), std::forward<Work>(work));
}

std::string new_batch_token() {
    std::random_device rd;
    const uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    return fmt::format("{:016x}", v);
}

String record_header() {
    String out;
    add_field(out, native(kHeader));
    return out;
}

String record_dir(const fs::path& dir) {
    String out;
    add_field(out, native("d"));
    add_field(out, dir.native());
    return out;
}

String record_move(const BatchMove& m) {
    String out;
    // Every move, none too: a file's number names it in its batch's folder.
    const char* kind = m.kind == BatchMove::Kind::folder         ? "F"
                       : m.kind == BatchMove::Kind::replace_file ? "r"
                       : m.kind == BatchMove::Kind::add_file     ? "a"
                                                                 : "n";
    add_field(out, native(kind));
    add_field(out, m.target.native());
    add_field(out, native(m.id));
    return out;
}

String record_commit() {
    String out;
    add_field(out, native("c"));
    return out;
}

std::optional<BatchRecord> parse_record(const std::string& token, const String& bytes) {
    std::vector<String> fields;
    // What follows the last separator is a field cut short by a kill: left out.
    for (size_t start = 0;;) {
        const size_t end = bytes.find(Char(0), start);
        if (end == String::npos) break;
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (fields.empty() || (fields[0] != native(kHeader) && fields[0] != native(kFirstHeader))) return std::nullopt;
    BatchRecord r;
    r.token = token;
    // Its files' identities can't tell a write in place: none of them is taken for the batch's
    // own any more (a folder's still is).
    r.files_told_by_identity_alone = fields[0] == native(kFirstHeader);
    auto ascii = [](const String& s) { return std::string(s.begin(), s.end()); };
    for (size_t i = 1; i < fields.size();) {
        const String& tag = fields[i];
        if (tag == native("c")) {
            r.committed = true;
            ++i;
        } else if (tag == native("d") && i + 1 < fields.size()) {
            r.dirs.emplace_back(fields[i + 1]);
            i += 2;
        } else if ((tag == native("F") || tag == native("r") || tag == native("a") || tag == native("n")) &&
                   i + 2 < fields.size()) {
            BatchMove m;
            m.kind = tag == native("F")   ? BatchMove::Kind::folder
                     : tag == native("r") ? BatchMove::Kind::replace_file
                     : tag == native("a") ? BatchMove::Kind::add_file
                                          : BatchMove::Kind::none;
            m.target = fs::path(fields[i + 1]);
            m.id = ascii(fields[i + 2]);
            r.moves.push_back(std::move(m));
            i += 3;
        } else {
            break;  // the end, cut short
        }
    }
    return r;
}

// The part of an identity (file_identity) that names the file, without its size and time.
std::string_view file_part(std::string_view id) { return id.substr(0, id.find('|')); }

// What BatchLedger::settle does, for a record read back as well; `whole` is false when anything
// stayed as it was. The files the batch put in place that were written since stay as they are,
// and an original that did not go back stays where the batch keeps it: both are told in `told`.
std::vector<size_t> settle_batch(const BatchRecord& r, bool& whole, SettledBatches& told) {
    whole = true;
    // Only what went back into place must be durable; what goes away may come back after a
    // power cut, to go at the next start.
    std::atomic<bool> moved_back = false;
    std::vector<size_t> not_undone;
    // The originals that stay, by where they are, until a later settling puts them back.
    std::unordered_set<String> kept;
    // A record of the first form staged and set aside beside each file, under a name of its own.
    const bool in_folder = !r.files_told_by_identity_alone;
    if (!r.committed) {
        // Last first: a folder moved in goes out again before anything else is looked at.
        for (size_t i = r.moves.size(); i-- > 0;) {
            const BatchMove& m = r.moves[i];
            if (m.kind == BatchMove::Kind::none) continue;
            const std::optional<std::string> there = file_identity(m.target);
            if (m.kind == BatchMove::Kind::folder) {
                // Only the folder the batch moved in: one not moved, or made there since, stays.
                if (!there || *there != m.id) continue;
                if (!move_entry(m.target, staged_path(m.target, r.token, i, false), false)) {
                    not_undone.push_back(i);
                    whole = false;
                }
                moved_back = true;
                continue;
            }
            // The batch's file as it put it there (which a record of the first form can't tell
            // from one written in place since).
            const bool as_put = in_folder && there && *there == m.id;
            const bool maybe_as_put = !in_folder && there && file_part(*there) == m.id;
            if (m.kind == BatchMove::Kind::add_file) {
                if (as_put) {
                    if (!remove_file(m.target)) {
                        not_undone.push_back(i);
                        whole = false;
                    }
                    moved_back = true;
                } else if (maybe_as_put) {
                    told.unsure.push_back({m.target, std::nullopt});
                } else if (there && !path_exists(staged_path(m.target, r.token, i, in_folder))) {
                    // Its move was made (its staged file went with it), and the file was written or
                    // replaced since.
                    told.written_since.push_back(m.target);
                }
                continue;
            }
            const fs::path aside = aside_path(m.target, r.token, i, in_folder);
            const std::optional<std::string> original = file_identity(aside);
            if (!original) {
                // Nothing to put back: the move was never made (or the original went back
                // before), or what keeps it is gone.
                if (as_put) not_undone.push_back(i);
                continue;
            }
            // A second name of the file that is there: the move was not made. It goes below.
            if (there && file_part(*there) == file_part(*original)) continue;
            if (!there || as_put) {
                Status s = move_entry(aside, m.target, there.has_value());
                moved_back = true;
                if (!s) {
                    // The original stays, with the record, until a start can put it back.
                    not_undone.push_back(i);
                    whole = false;
                    kept.insert(aside.native());
                    told.not_put_back.push_back(
                        {m.target, aside, unwritable_file_error(m.target, std::move(s).error()).display()});
                }
                continue;
            }
            if (maybe_as_put) {
                whole = false;
                kept.insert(aside.native());
                told.unsure.push_back({m.target, aside});
                continue;
            }
            // The user's own file, replaced since by another: it keeps what it holds now, and the
            // original goes below. Said when it had been the batch's (its staged file went with
            // its move).
            if (!path_exists(staged_path(m.target, r.token, i, in_folder))) told.written_since.push_back(m.target);
        }
    }
    // The batch's own files in the folders it wrote in: what it staged goes, and so does an
    // original it set aside (unless it is kept above), unless its file is missing (the batch was
    // killed between the two moves that replace it, and had committed): then the original is put back.
    struct Found {
        fs::path path;
        dirs::EntryKind kind;
        std::optional<fs::path> put_back_to;
    };
    std::vector<Found> found;
    std::vector<fs::path> folders;
    for (const fs::path& dir : r.dirs) {
        auto entries = dirs::list_dir(dir);
        if (!entries) continue;
        for (const auto& e : *entries) {
            // What carries the batch's token is its own: it made each as a file or a folder,
            // beside the final target of any link, so none is a link (and Wine's would be found
            // by their final paths at a system call each, for thousands of files).
            if (e.error || e.kind == dirs::EntryKind::link) continue;
            if (const auto folder = parse_files_folder(e.name.native()); folder && folder->first == r.token) {
                // An original set aside whose file is missing goes back; then the folder goes,
                // or, when it keeps an original, everything else in it.
                if (e.kind != dirs::EntryKind::dir) continue;
                bool keeps = false;
                std::vector<Found> rest;
                if (auto inside = dirs::list_dir(dir / e.name)) {
                    for (const auto& f : *inside) {
                        const fs::path p = dir / e.name / f.name;
                        if (kept.contains(p.native())) {
                            keeps = true;
                            continue;
                        }
                        if (!f.error) rest.push_back(Found{p, f.kind, std::nullopt});
                        const std::string n = path_display(f.name);
                        if (f.error || f.kind != dirs::EntryKind::file || !n.ends_with(".old")) continue;
                        const std::string number = n.substr(0, n.size() - 4);
                        if (number.empty() || number.size() > 15 ||
                            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                            continue;
                        const size_t i = static_cast<size_t>(std::stoull(number));
                        if (i < r.moves.size() && r.moves[i].kind == BatchMove::Kind::replace_file &&
                            !path_exists(r.moves[i].target)) {
                            rest.pop_back();
                            found.push_back(Found{p, dirs::EntryKind::file, r.moves[i].target});
                        }
                    }
                }
                if (keeps)
                    found.insert(found.end(), rest.begin(), rest.end());
                else
                    folders.push_back(dir / e.name);
                continue;
            }
            const auto name = parse_batch_name(e.name.native());
            if (!name || name->token != r.token || kept.contains((dir / e.name).native())) continue;
            Found f{dir / e.name, e.kind, std::nullopt};
            // (An original under a name of its own is one of a record of the first form.)
            if (name->aside && name->target && !path_exists(dir / *name->target)) f.put_back_to = dir / *name->target;
            if (e.kind == dirs::EntryKind::file || (e.kind == dirs::EntryKind::dir && !name->aside)) found.push_back(f);
        }
    }
    std::atomic<bool> left_some = false, kept_back = false;
    for_each_item(found.size(), [&](size_t i) {
        const Found& f = found[i];
        Status s = f.put_back_to                        ? move_entry(f.path, *f.put_back_to, false)
                   : f.kind == dirs::EntryKind::dir ? remove_dir_all(f.path)
                                                        : remove_file(f.path);
        if (!s) left_some = true;
        if (!s && f.put_back_to) kept_back = true;
        if (f.put_back_to) moved_back = true;
    });
    // The batch's folders of files, each with what is left in it, once what goes back went (an
    // original that could not go back keeps its folder for the next start).
    if (!kept_back)
        for_each_item(folders.size(), [&](size_t i) {
            if (!remove_dir_all(folders[i])) left_some = true;
        });
    if (left_some) whole = false;
    if (moved_back && !sync_dirs(r.dirs)) whole = false;
    return not_undone;
}

}  // namespace

fs::path staged_path(const fs::path& target, const std::string& token, size_t move, bool in_folder) {
    if (!in_folder) return batch_name(target, token, false);
    return files_folder(folder_of(target), token, move) / fs::path(native(fmt::format("{}.new", move)));
}

fs::path aside_path(const fs::path& target, const std::string& token, size_t move, bool in_folder) {
    if (!in_folder) return batch_name(target, token, true);
    return files_folder(folder_of(target), token, move) / fs::path(native(fmt::format("{}.old", move)));
}

bool is_batch_file_name(std::string_view name) {
    const String n = path_from_utf8(name).native();
    return parse_batch_name(n).has_value() || parse_files_folder(n).has_value();
}

Status BatchLedger::make_files_folder(const fs::path& dir, size_t move) {
    const fs::path folder = files_folder(dir, record_.token, move);
    {
        std::lock_guard lock(folders_mutex_);
        if (folders_made_.contains(folder.native())) return {};
    }
    if (!QM_TRY(create_dir_exclusive(folder)) && !path_is_dir(folder)) return folder_not_file_error();
    std::lock_guard lock(folders_mutex_);
    folders_made_.insert(folder.native());
    return {};
}

void set_batch_move_hook(BatchMoveHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_move_hook = std::move(hook);
}

void set_batch_copy_hook(BatchCopyHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_copy_hook = std::move(hook);
}

void run_batch_copy_hook(const fs::path& from) {
    BatchCopyHook hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_copy_hook;
    }
    if (hook) hook(from);
}

BatchLedger::BatchLedger() { record_.token = new_batch_token(); }

BatchLedger::~BatchLedger() {
    if (!settled_) (void)settle();
}

Status BatchLedger::keep_in(const fs::path& dir) {
    QM_TRY_VOID(create_dir_all(dir));
    RecordFile f = QM_TRY(RecordFile::create(dir / path_from_utf8(record_.token + ".batch")));
    String head = record_header();
    for (const fs::path& d : record_.dirs) head += record_dir(d);
    QM_TRY_VOID(f.append(head));
    file_ = std::move(f);
    return {};
}

Status BatchLedger::note_dir(const fs::path& dir) {
    record_.dirs.push_back(dir);
    // Not made durable here: a kill leaves it to the system, which keeps it; what only a power
    // cut loses stays behind as unknown files, never as a change of the user's.
    if (file_) return file_->append(record_dir(dir));
    return {};
}

Status BatchLedger::record_moves() {
    if (recorded_moves_ == record_.moves.size()) return {};
    if (file_) {
        String out;
        for (size_t i = recorded_moves_; i < record_.moves.size(); ++i)
            out += record_move(record_.moves[i]);
        QM_TRY_VOID(file_->append(out));
        QM_TRY_VOID(file_->sync());
    }
    recorded_moves_ = record_.moves.size();
    return {};
}

Status BatchLedger::place(size_t& failed) {
    failed = 0;
    QM_TRY_VOID(record_moves());
    BatchMoveHook hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_move_hook;
    }
    for (size_t i = 0; i < record_.moves.size(); ++i) {
        failed = i;
        BatchMove& m = record_.moves[i];
        if (m.kind == BatchMove::Kind::none) continue;
        if (hook) QM_TRY_VOID(hook(i, m.target, m.set_aside));
        const fs::path staged = staged_path(m.target, record_.token, i, m.kind != BatchMove::Kind::folder);
        if (m.kind == BatchMove::Kind::folder) {
            QM_TRY_VOID(move_entry(staged, m.target, false));
            continue;
        }
        const fs::path aside = aside_path(m.target, record_.token, i);
        const bool setting_aside = m.kind == BatchMove::Kind::replace_file && !m.set_aside;
        if (setting_aside) {
            // Made durable with the move in right after it: a file system that logs its changes
            // writes them out in order.
            if (Status s = move_entry(m.target, aside, false, false); !s)
                return unwritable_file_error(m.target, std::move(s).error());
            m.set_aside = true;
        }
        Status s = setting_aside && hook ? hook(i, m.target, true) : Status();
        if (s) s = move_entry(staged, m.target, true);
        if (!s) {
            // The original goes straight back where the move failed right after it went aside.
            if (setting_aside && move_entry(aside, m.target, false)) m.set_aside = false;
            return unwritable_file_error(m.target, std::move(s).error());
        }
    }
    failed = record_.moves.size();
    return {};
}

Status BatchLedger::commit() {
    if (file_) {
        QM_TRY_VOID(file_->append(record_commit()));
        QM_TRY_VOID(file_->sync());
    }
    record_.committed = true;
    return {};
}

std::vector<size_t> BatchLedger::settle() {
    settled_ = true;
    bool whole = true;
    // What the next start tells, from the record that stays.
    SettledBatches told;
    std::vector<size_t> not_undone = settle_batch(record_, whole, told);
    if (file_) {
        // A record not settled whole stays for the next start, which tries again.
        if (whole) file_->remove();
        file_.reset();
    }
    return not_undone;
}

SettledBatches settle_file_batches(const fs::path& dir) {
    SettledBatches told;
    auto entries = dirs::list_dir(dir);
    if (!entries) return told;
    for (const auto& e : *entries) {
        if (e.error || e.kind != dirs::EntryKind::file || e.name.extension() != ".batch") continue;
        const std::string token = path_display(e.name.stem());
        if (token.size() != kTokenDigits || !std::all_of(token.begin(), token.end(), is_hex)) continue;
        std::optional<RecordFile> file = RecordFile::take_abandoned(dir / e.name);
        if (!file) continue;
        auto bytes = file->read_all();
        if (!bytes) continue;
        // One that is not a record (it never got its first field) holds nothing to undo.
        const std::optional<BatchRecord> record = parse_record(token, *bytes);
        bool whole = true;
        if (record) (void)settle_batch(*record, whole, told);
        if (whole) file->remove();
    }
    return told;
}

}  // namespace qm
