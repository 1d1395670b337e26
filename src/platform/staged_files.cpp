#include "platform/staged_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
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
constexpr std::string_view kHeader = "quellmark file batch 1";

std::mutex g_hook_mutex;
BatchMoveHook g_move_hook;

String native(std::string_view ascii) { return String(ascii.begin(), ascii.end()); }

fs::path batch_name(const fs::path& target, const std::string& token, std::string_view tail) {
    String name = native(".");
    name += target.filename().native();
    name += native(".") + native(token) + native(tail);
    return target.parent_path() / fs::path(std::move(name));
}

bool is_hex(Char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// What a batch's name says: its token, whether it is an original set aside, and the name of
// the file it belongs to.
struct BatchName {
    std::string token;
    bool aside = false;
    fs::path target;
};

std::optional<BatchName> parse_batch_name(const String& n) {
    constexpr size_t kTail = 4;
    if (n.size() < 1 + 1 + 1 + kTokenDigits + kTail || n.front() != '.') return std::nullopt;
    const String tail = n.substr(n.size() - kTail);
    BatchName out;
    if (tail == native(kAsideTail))
        out.aside = true;
    else if (tail != native(kStagedTail))
        return std::nullopt;
    const size_t token_at = n.size() - kTail - kTokenDigits;
    if (n[token_at - 1] != '.') return std::nullopt;
    for (size_t i = token_at; i < token_at + kTokenDigits; ++i) {
        if (!is_hex(n[i])) return std::nullopt;
        out.token += static_cast<char>(n[i]);
    }
    out.target = fs::path(n.substr(1, token_at - 2));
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
    const char* kind = m.kind == BatchMove::Kind::folder         ? "F"
                       : m.kind == BatchMove::Kind::replace_file ? "r"
                                                                 : "a";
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
    if (fields.empty() || fields[0] != native(kHeader)) return std::nullopt;
    BatchRecord r;
    r.token = token;
    auto ascii = [](const String& s) { return std::string(s.begin(), s.end()); };
    for (size_t i = 1; i < fields.size();) {
        const String& tag = fields[i];
        if (tag == native("c")) {
            r.committed = true;
            ++i;
        } else if (tag == native("d") && i + 1 < fields.size()) {
            r.dirs.emplace_back(fields[i + 1]);
            i += 2;
        } else if ((tag == native("F") || tag == native("r") || tag == native("a")) && i + 2 < fields.size()) {
            BatchMove m;
            m.kind = tag == native("F")   ? BatchMove::Kind::folder
                     : tag == native("r") ? BatchMove::Kind::replace_file
                                          : BatchMove::Kind::add_file;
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

// What BatchLedger::settle does, for a record read back as well; `whole` is false when anything
// stayed as it was.
std::vector<size_t> settle_batch(const BatchRecord& r, bool& whole) {
    whole = true;
    // Only what went back into place must be durable; what goes away may come back after a
    // power cut, to go at the next start.
    std::atomic<bool> moved_back = false;
    std::vector<size_t> not_undone;
    if (!r.committed) {
        // Last first: a folder moved in goes out again before anything else is looked at.
        for (size_t i = r.moves.size(); i-- > 0;) {
            const BatchMove& m = r.moves[i];
            if (m.kind == BatchMove::Kind::none) continue;
            // Only what the batch put there: a move not made, or a file changed since, stays.
            const std::optional<std::string> there = file_identity(m.target);
            if (!there || *there != m.id) continue;
            Status s;
            switch (m.kind) {
                case BatchMove::Kind::folder: s = move_entry(m.target, staged_path(m.target, r.token), false); break;
                case BatchMove::Kind::replace_file: s = move_entry(aside_path(m.target, r.token), m.target, true); break;
                default: s = remove_file(m.target); break;
            }
            if (!s) {
                not_undone.push_back(i);
                whole = false;
            }
            moved_back = true;
        }
    }
    // The batch's own files in the folders it wrote in: what it staged goes, and so does an
    // original it set aside, unless its file is missing (the batch was killed between the two
    // moves that replace it): then the original is put back.
    struct Found {
        fs::path path;
        dirs::EntryKind kind;
        std::optional<fs::path> put_back_to;
    };
    std::vector<Found> found;
    for (const fs::path& dir : r.dirs) {
        auto entries = dirs::list_dir(dir);
        if (!entries) continue;
        for (const auto& e : *entries) {
            // What carries the batch's token is its own: it made each as a file or a folder,
            // beside the final target of any link, so none is a link (and Wine's would be found
            // by their final paths at a system call each, for thousands of files).
            if (e.error || e.kind == dirs::EntryKind::link) continue;
            const auto name = parse_batch_name(e.name.native());
            if (!name || name->token != r.token) continue;
            Found f{dir / e.name, e.kind, std::nullopt};
            if (name->aside && !path_exists(dir / name->target)) f.put_back_to = dir / name->target;
            if (e.kind == dirs::EntryKind::file || (e.kind == dirs::EntryKind::dir && !name->aside)) found.push_back(f);
        }
    }
    std::atomic<bool> left_some = false;
    for_each_item(found.size(), [&](size_t i) {
        const Found& f = found[i];
        Status s = f.put_back_to                        ? move_entry(f.path, *f.put_back_to, false)
                   : f.kind == dirs::EntryKind::dir ? remove_dir_all(f.path)
                                                        : remove_file(f.path);
        if (!s) left_some = true;
        if (f.put_back_to) moved_back = true;
    });
    if (left_some) whole = false;
    if (moved_back && !sync_dirs(r.dirs)) whole = false;
    return not_undone;
}

}  // namespace

fs::path staged_path(const fs::path& target, const std::string& token) { return batch_name(target, token, kStagedTail); }
fs::path aside_path(const fs::path& target, const std::string& token) { return batch_name(target, token, kAsideTail); }

bool is_batch_file_name(std::string_view name) {
    return parse_batch_name(path_from_utf8(name).native()).has_value();
}

void set_batch_move_hook(BatchMoveHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_move_hook = std::move(hook);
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
            if (record_.moves[i].kind != BatchMove::Kind::none) out += record_move(record_.moves[i]);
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
        const fs::path staged = staged_path(m.target, record_.token);
        if (m.kind == BatchMove::Kind::folder) {
            QM_TRY_VOID(move_entry(staged, m.target, false));
            continue;
        }
        const fs::path aside = aside_path(m.target, record_.token);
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
    std::vector<size_t> not_undone = settle_batch(record_, whole);
    if (file_) {
        // A record not settled whole stays for the next start, which tries again.
        if (whole) file_->remove();
        file_.reset();
    }
    return not_undone;
}

void settle_file_batches(const fs::path& dir) {
    auto entries = dirs::list_dir(dir);
    if (!entries) return;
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
        if (record) (void)settle_batch(*record, whole);
        if (whole) file->remove();
    }
}

}  // namespace qm
