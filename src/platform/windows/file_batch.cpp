#include "platform/file_batch.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/parallel.hpp"
#include "core/text.hpp"
#include "platform/staged_files.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Flushing is a wait on the disk per file; several at once let the disk take them together.
// Measured under Wine, four threads beat one and eight. Files opened write-through came out as
// fast as no flush at all (Wine doesn't write them through), and a flush of their folder makes
// no promise for the files in it.
constexpr size_t kFlushThreads = 4;
constexpr size_t kFilesPerThread = 16;
// Flushing a handle is the only way to make its file durable without administrator rights, so
// files stay open from their copy to their flush: a few hundred at a time, then those are
// flushed and closed. (Wine keeps a descriptor of the host for each: ten thousand ran out.)
constexpr size_t kMostOpen = 256;

Result<UniqueFile> open_source(const fs::path& from) {
    UniqueFile in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return unreadable_file_error(from, Error::last_os());
    // (Not GetFileInformationByHandle: Wine asks for the volume's serial number there, which
    // took milliseconds a file.)
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(in.get(), FileBasicInfo, &info, sizeof info)) return Error::last_os();
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return unreadable_file_error(from, Error::os(ERROR_ACCESS_DENIED));
    return in;
}

// The bytes copied.
Result<uint64_t> copy_bytes(HANDLE in, HANDLE out) {
    // One buffer a thread, not 64 KB zeroed for every file.
    thread_local std::string buf(65536, '\0');
    uint64_t done = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) return Error::last_os();
        if (got == 0) return done;
        QM_TRY_VOID(write_all(out, std::string_view(buf.data(), got)));
        done += got;
    }
}

// The file's number on its volume (which the path names): the system's own query for it alone,
// where GetFileInformationByHandle would add the volume's serial number, for which Wine took
// milliseconds a file.
struct IoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
using QueryInformationFile = LONG(NTAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
constexpr int kFileInternalInformation = 6;

Result<std::string> identity(HANDLE h) {
    static const auto query = reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    LARGE_INTEGER index{};
    IoStatus io{};
    if (query && query(h, &io, &index, sizeof index, kFileInternalInformation) == 0)
        return fmt::format("{:x}", static_cast<uint64_t>(index.QuadPart));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return Error::last_os();
    return fmt::format("{:x}", (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

// A file's identity with its size and the time of its last write, as file_identity gives it.
std::string identity_with_state(const std::string& id, uint64_t size, const FILETIME& written) {
    return fmt::format("{}|{}|{}", id, size, (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

// Gives a written file the time of its last write now, as the system keeps it: it would set it
// only once the handle is closed, and a file system may keep it coarser than given.
Result<FILETIME> settle_write_time(HANDLE h) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    if (!SetFileTime(h, nullptr, nullptr, &now)) return Error::last_os();
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return Error::last_os();
    return FILETIME{static_cast<DWORD>(info.LastWriteTime.QuadPart), static_cast<DWORD>(info.LastWriteTime.QuadPart >> 32)};
}

// A source that is not there by its name: gone since it was listed, or a name of the host's
// under Wine that Windows can't open.
bool is_gone(const Error& e) {
    const int code = e.os_code().value_or(0);
    return e.is_not_found() || code == ERROR_INVALID_NAME || code == ERROR_BAD_PATHNAME;
}

// A written file, open until its flush, and its identity.
struct Written {
    UniqueFile file;
    std::string id;
};

// Creates `to` (which must not exist) and fills it from `from`; the handle stays open for the
// flush. On failure the file goes again.
// `source_gone`, when given, is set when `from` is not there by its name (is_gone).
Result<Written> create_copy(const fs::path& from, const fs::path& to, bool staged, bool* source_gone = nullptr) {
    Result<UniqueFile> opened = open_source(from);
    if (!opened && source_gone) *source_gone = is_gone(opened.error());
    UniqueFile in = QM_TRY(std::move(opened));
    // A name of the copy's own in a folder it fills: matched as it is spelt, which spares Wine a
    // read of the whole folder for each new file (for another spelling of it); Windows itself
    // matches names without regard to case all the same.
    UniqueFile out(CreateFileW(to.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_POSIX_SEMANTICS, nullptr));
    if (!out) return Error::last_os();
    Result<std::string> id = [&]() -> Result<std::string> {
        const uint64_t size = QM_TRY(copy_bytes(in.get(), out.get()));
        // Only a staged file's identity is recorded.
        if (!staged) return std::string();
        const FILETIME written = QM_TRY(settle_write_time(out.get()));
        return identity_with_state(QM_TRY(identity(out.get())), size, written);
    }();
    if (!id) {
        out.reset();
        DeleteFileW(to.c_str());
        return std::move(id).error();
    }
    return Written{std::move(out), std::move(*id)};
}

// Has `write(i)` write every file from a few threads and flushes them, at most kMostOpen at a
// time. On failure `failed` is the index of the file whose write or flush failed.
template <class Write>
Status write_and_flush(size_t n, Write write, size_t& failed) {
    for (size_t start = 0; start < n; start += kMostOpen) {
        const size_t count = std::min(kMostOpen, n - start);
        std::vector<UniqueFile> open(count);
        size_t at = 0;
        Status s = for_each_index_until_failure(
            count, copy_threads(count),
            [&](size_t i) -> Status {
                open[i] = QM_TRY(write(start + i));
                return {};
            },
            at);
        if (s)
            s = for_each_index_until_failure(
                count, threads_for(count, kFlushThreads, kFilesPerThread),
                [&](size_t i) -> Status {
                    if (open[i] && !FlushFileBuffers(open[i].get())) return Error::last_os();
                    return {};
                },
                at);
        if (!s) {
            failed = start + at;
            return s;
        }
    }
    return {};
}

// Where a staged copy goes: the final target of its destination, and whether a file is there.
struct Target {
    fs::path path;
    bool exists = false;
};

Result<Target> resolve(const fs::path& to) {
    Target t{QM_TRY(write_target(to))};
    // Found now, before anything moved: a folder can't be replaced by a file, nor can a
    // read-only file be replaced at all.
    const DWORD attrs = GetFileAttributesW(t.path.c_str());
    t.exists = attrs != INVALID_FILE_ATTRIBUTES;
    if (t.exists && (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return unwritable_file_error(t.path, Error::os(ERROR_ACCESS_DENIED));
    return t;
}

// Whether `p` can be opened for deletion now: no program holds it without sharing that.
bool nothing_holds_against_deletion(const fs::path& p) {
    const UniqueFile h(CreateFileW(p.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(h);
}

// Paths as the system compares them: without regard to case.
std::wstring path_key(const fs::path& p) {
    std::wstring s = p.native();
    CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

}  // namespace

struct FileBatch::Impl {
    BatchLedger ledger;
    std::mutex m;
    // The folders the record names.
    std::unordered_set<std::wstring> dirs;

    Status note_dir(const fs::path& dir) {
        std::lock_guard lock(m);
        if (!dirs.insert(path_key(dir)).second) return {};
        return ledger.note_dir(dir);
    }
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}

FileBatch::~FileBatch() = default;

Status FileBatch::keep_record(const fs::path& dir) { return impl_->ledger.keep_in(dir); }

Status FileBatch::copy_files(const std::vector<FileCopy>& copies, size_t& failed, std::vector<size_t>* gone) {
    std::mutex gone_mutex;
    Status s = write_and_flush(
        copies.size(),
        [&](size_t i) -> Result<UniqueFile> {
            bool source_gone = false;
            run_batch_copy_hook(copies[i].from);
            Result<Written> w = create_copy(copies[i].from, copies[i].to, false, &source_gone);
            if (!w && gone && source_gone) {
                std::lock_guard lock(gone_mutex);
                gone->push_back(i);
                return UniqueFile();
            }
            if (!w) return std::move(w).error();
            return std::move(w->file);
        },
        failed);
    if (gone) std::sort(gone->begin(), gone->end());
    return s;
}

bool is_name_the_system_cannot_open(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return true;
    for (unsigned char c : name)
        if (c < 0x20 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) return true;
    // A device's name, with any extension, opens the device.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

Status FileBatch::stage_copies(const std::vector<FileCopy>& copies, size_t& failed) {
    Impl& b = *impl_;
    const auto plan = QM_TRY(plan_staging<Target>(b.ledger, copies, failed, resolve, path_key));
    for (size_t i = 0; i < copies.size(); ++i)
        if (!plan.superseded[i]) QM_TRY_VOID(b.note_dir(folder_of(plan.targets[i].path)));
    std::vector<BatchMove>& moves = b.ledger.moves();
    return write_and_flush(
        copies.size(),
        [&](size_t i) -> Result<UniqueFile> {
            if (plan.superseded[i]) return UniqueFile();
            const Target& t = plan.targets[i];
            const size_t index = plan.first_move + i;
            QM_TRY_VOID(b.ledger.make_files_folder(folder_of(t.path), index));
            Written w = QM_TRY(create_copy(copies[i].from, staged_path(t.path, b.ledger.token(), index), true));
            BatchMove& m = moves[index];
            m = BatchMove{t.path, std::move(w.id), t.exists ? BatchMove::Kind::replace_file : BatchMove::Kind::add_file};
            // The original keeps a second name in the batch's folder, so that its move is one
            // rename over a name that is there, which Wine finds without reading the whole
            // folder. Only a file no program holds against deletion gets one: a name of such a
            // file could not be removed again until that program lets it go. (One that is held
            // later fails its move as it would anyway, and its second name goes at the next
            // start.) Where there is no second name, the original is renamed aside in its turn.
            if (t.exists && nothing_holds_against_deletion(t.path))
                m.set_aside = CreateHardLinkW(aside_path(t.path, b.ledger.token(), index).c_str(), t.path.c_str(), nullptr);
            return std::move(w.file);
        },
        failed);
}

Result<fs::path> FileBatch::stage_folder(const fs::path& target) {
    Impl& b = *impl_;
    QM_TRY_VOID(b.note_dir(folder_of(target)));
    const fs::path staged = staged_path(target, b.ledger.token(), b.ledger.moves().size(), false);
    if (!CreateDirectoryW(staged.c_str(), nullptr)) return Error::last_os();
    const UniqueFile h(CreateFileW(staged.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return Error::last_os();
    b.ledger.moves().push_back(BatchMove{target, QM_TRY(identity(h.get())), BatchMove::Kind::folder});
    return staged;
}

// The files were flushed as they were written; what is left is the record.
Status FileBatch::flush() { return impl_->ledger.record_moves(); }

Status FileBatch::replace_staged(size_t& failed, std::vector<size_t>& not_undone) {
    BatchLedger& ledger = impl_->ledger;
    // Each move is written through.
    Status s = ledger.place(failed);
    if (s) s = ledger.commit();
    // Back to the account as it was, or forward: the originals set aside go.
    std::vector<size_t> undone_not = ledger.settle();
    if (!s) not_undone = std::move(undone_not);
    return s;
}

// The record's file, shared with no writer while a batch holds it: the system lets it go with
// its process.
Result<RecordFile> RecordFile::create(const fs::path& p) {
    RecordFile f(p);
    f.file_.reset(CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.file_) return add_path_context(Status(Error::last_os()), "writing {}", p).error();
    return f;
}

std::optional<RecordFile> RecordFile::take_abandoned(const fs::path& p) {
    RecordFile f(p);
    f.file_.reset(CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.file_) return std::nullopt;
    return f;
}

Status RecordFile::append(const fs::path::string_type& bytes) {
    if (SetFilePointer(file_.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return Error::last_os();
    return write_all(file_.get(),
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size() * sizeof(wchar_t)));
}

Status RecordFile::sync() {
    if (!FlushFileBuffers(file_.get())) return Error::last_os();
    return {};
}

Result<fs::path::string_type> RecordFile::read_all() {
    if (SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return Error::last_os();
    std::string bytes;
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file_.get(), buf, sizeof buf, &got, nullptr)) return Error::last_os();
        if (got == 0) break;
        bytes.append(buf, got);
    }
    std::wstring out(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(wchar_t));
    return out;
}

void RecordFile::remove() {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(file_.get(), FileDispositionInfo, &gone, sizeof gone);
    file_.reset();
}

std::optional<std::string> file_identity(const fs::path& p) {
    const UniqueFile h(CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return std::nullopt;
    auto id = identity(h.get());
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!id || !GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic)) return std::nullopt;
    if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::move(*id);
    if (!GetFileInformationByHandleEx(h.get(), FileStandardInfo, &standard, sizeof standard)) return std::nullopt;
    const FILETIME written{static_cast<DWORD>(basic.LastWriteTime.QuadPart),
                           static_cast<DWORD>(basic.LastWriteTime.QuadPart >> 32)};
    return identity_with_state(*id, static_cast<uint64_t>(standard.EndOfFile.QuadPart), written);
}

Status move_entry(const fs::path& from, const fs::path& to, bool replace, bool durable) {
    // Replacing is for files only.
    const DWORD flags = (durable ? MOVEFILE_WRITE_THROUGH : 0) | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) return Error::last_os();
    return {};
}

// Each move was written through.
Status sync_dirs(const std::vector<fs::path>&) { return {}; }

}  // namespace qm
