#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/fs.hpp"
#include "core/mapped_file.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include <windows.h>

#include "core/handle.hpp"
#include "core/windows/links.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/handle.hpp"
#include "support/wait.hpp"
#endif

namespace qm {
namespace {

namespace fs = std::filesystem;
#ifdef _WIN32
using test::LinkMade;
#endif

// Only the atomic writer's own temporary files, and only those left for a while, are removed.
TEST(StaleTempFiles, OnlyTheWritersOwnOldOnesGo) {
    test::TempDir t;
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Case {
        const char* name;
        bool aged;
        bool removed;
    } cases[] = {
        {".config.toml.0badf00d12345678.tmp", true, true},
        {".session.bin.1234567890abcdef.tmp", true, true},
        {".config.toml.0badf00d12345678.tmp", false, false},  // (fresh: another instance may be writing it)
        {".config.toml.0BADF00D12345678.tmp", true, false},
        {".config.toml.0badf00d1234567.tmp", true, false},
        // Another program's, in the shape many give theirs.
        {".config.toml.0badf00d.tmp", true, false},
        {"config.toml.0badf00d12345678.tmp", true, false},
        {"..0badf00d12345678.tmp", true, false},
        {".notes.tmp", true, false},
        {"config.toml", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case in a folder of its own, so the same name can be fresh and old.
        fs::path p = t.write(fs::path(std::to_string(n++)) / c.name, "x");
        if (c.aged) fs::last_write_time(p, old);
    }
    fs::create_directories(t / "dir" / ".cfg.0badf00d12345678.tmp");
    n = 0;
    for (const auto& c : cases) {
        fs::path dir = t / std::to_string(n++);
        remove_stale_temp_files(dir);
        EXPECT_EQ(path_exists(dir / c.name), !c.removed) << c.name << (c.aged ? " (old)" : " (fresh)");
        EXPECT_EQ(is_atomic_temp_name(c.name), c.removed || !c.aged) << c.name;
    }
    remove_stale_temp_files(t / "dir", std::chrono::seconds(0));
    EXPECT_TRUE(path_is_dir(t / "dir" / ".cfg.0badf00d12345678.tmp"));
}

// A file that can't be read for what its path is says so, as the writer does: the bare
// system error names only the path given ("No such file", or "Access denied" for a folder).
TEST(ReadErrors, SayWhatThePathIs) {
    test::TempDir t;
    const fs::path folder = t / "dotfiles" / "folder", missing = t / "dotfiles" / "missing.cfg";
    fs::create_directories(folder);
    fs::create_directories(t / "cfg");
    struct Case {
        const char* name;
        fs::path path;
        std::string says;
    };
    std::vector<Case> cases = {{"folder", folder, "it is a folder, not a file"}};
#ifdef _WIN32
    const LinkMade dangling = test::make_link(t / "cfg" / "dangling.cfg", missing);
    const LinkMade to_folder = test::make_link(t / "cfg" / "to_folder.cfg", folder);
    if (dangling == LinkMade::Windows)
        cases.push_back({"dangling link", t / "cfg" / "dangling.cfg", "it is a link to something that does not exist"});
    if (to_folder == LinkMade::Windows)
        cases.push_back({"link to a folder", t / "cfg" / "to_folder.cfg", "it is a link to the folder " + path_display(folder)});
    // Wine shows a host's link as what it leads to.
    if (to_folder == LinkMade::Host)
        cases.push_back({"host link to a folder", t / "cfg" / "to_folder.cfg", "it is a folder, not a file"});
#else
    fs::create_symlink(missing, t / "cfg" / "dangling.cfg");
    fs::create_symlink(folder, t / "cfg" / "to_folder.cfg");
    cases.push_back({"dangling link", t / "cfg" / "dangling.cfg",
                     "it is a link to " + path_display(missing) + ", which does not exist"});
    cases.push_back({"link to a folder", t / "cfg" / "to_folder.cfg", "it is a link to the folder " + path_display(folder)});
    // Opened to be read, a FIFO waits for a writer that never comes: refused at once instead.
    const fs::path fifo = t / "cfg" / "config.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"FIFO", fifo, "it is a named pipe (FIFO), not a file"});
    cases.push_back({"link to a FIFO", t / "cfg" / "to_fifo.cfg", "it is a named pipe (FIFO), not a file"});
    fs::create_symlink(fifo, t / "cfg" / "to_fifo.cfg");
    cases.push_back({"device", "/dev/zero", "it is a device, not a file"});
    const fs::path socket_path = t / "cfg" / "socket.cfg";
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size());
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    cases.push_back({"socket", socket_path, "it is a socket, not a file"});
    // A reader stuck on the FIFO is let go by a writer, so that the row fails rather than hangs.
    std::atomic<bool> done{false};
    std::thread unstick([&] {
        if (!test::wait_until([&] { return done.load(); })) UniqueFd(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::string> read = read_file(c.path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().display(), c.says);
        Status copied = copy_file_atomic(c.path, t / "copy.cfg");
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().display(), c.says);
    }
#ifndef _WIN32
    Result<MappedFile> mapped = MappedFile::open(fifo);
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().display(), "it is a named pipe (FIFO), not a file");
    done = true;
    unstick.join();
#endif
    // Nothing at all there is the system's "not found", which callers take as "no file yet".
    Result<std::string> none = read_file(t / "cfg" / "none.cfg");
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().is_not_found());
}

// A file that can't be put in place says what is in the way, in the reader's words where they
// fit, not the system's ("Is a directory", "Access is denied"), and stays as it was.
TEST(WriteErrors, SayWhatIsInTheWay) {
    test::TempDir t;
    const fs::path source = t.write("source.cfg", "new");
    fs::create_directories(t / "folder.cfg");
    struct Case {
        const char* name;
        fs::path path;
        std::string says;
        bool had_old = false;  // a file of ours, which must stay "old"
    };
    t.write("file", "a file");
    std::vector<Case> cases = {
        {"folder", t / "folder.cfg", "it is a folder, not a file"},
        {"file in the way of its folder", t / "file" / "a.cfg",
         "a file named file is in the way of the folder " + path_display(t / "file")},
        {"file in the way further up", t / "file" / "sub" / "a.cfg",
         "a file named file is in the way of the folder " + path_display(t / "file")},
    };
#ifndef _WIN32
    // A link into a place where no file can be made: its target, which exists, can't be written.
    fs::create_symlink("/proc/version", t / "proc.cfg");
    cases.push_back({"link into /proc", t / "proc.cfg", "it is a link to /proc/version, which can't be written"});
#endif
#ifdef _WIN32
    // As the game or an editor holds a file: others may read and write it, not replace it.
    const fs::path held = t.write("held.cfg", "old");
    const UniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    cases.push_back({"held open by another program", held, "it is in use by another program", true});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status written = write_file_atomic(c.path, "new");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().display(), c.says);
        Status copied = copy_file_atomic(source, c.path);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().display(), c.says);
        if (c.had_old) {
            EXPECT_EQ(read_file(c.path).value_or("<unreadable>"), "old");
        }
    }
    // A folder made where a file is says the same.
    for (const fs::path& dir : {t / "file", t / "file" / "sub"}) {
        Status made = create_dir_all(dir);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().display(), "a file named file is in the way of the folder " + path_display(t / "file"));
    }
}

// What the system says of a write that failed, in the user's words, each naming the folder
// where the fault lies; what has no better words stays the system's.
TEST(WriteErrors, TheSystemsCodesInPlainWords) {
    test::TempDir t;
    const fs::path file = t / "cfg" / "a.cfg";
    fs::create_directories(t / "cfg");
    const std::string folder = path_display(t / "cfg");
    const std::string disk_full = "the disk is full - free some space and try again";
    struct Case {
        int code;
        std::string says;  // empty: the system's own text
    };
#ifdef _WIN32
    const Case cases[] = {
        {ERROR_DISK_FULL, disk_full},
        {ERROR_HANDLE_DISK_FULL, disk_full},
        {ERROR_WRITE_PROTECT, "the folder " + folder + " is read-only"},
        {ERROR_ACCESS_DENIED, "no permission to write in the folder " + folder},
        {ERROR_ALREADY_EXISTS, "a file named a.cfg is in the way of the folder " + path_display(file)},
        {ERROR_PATH_NOT_FOUND, ""},  // nothing in the way: the folder is missing, which callers tell
        {ERROR_FILE_NOT_FOUND, ""},
        {ERROR_INVALID_NAME, ""},
    };
#else
    const Case cases[] = {
        {ENOSPC, disk_full},
        {EDQUOT, disk_full},
        {EROFS, "the folder " + folder + " is read-only"},
        {EACCES, "no permission to write in the folder " + folder},
        {EPERM, ""},  // an immutable file, the folder writable
        {EEXIST, "a file named a.cfg is in the way of the folder " + path_display(file)},
        {ENOTDIR, ""},  // nothing in the way here
        {ENOENT, ""},
        {EIO, ""},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Error said = unwritable_file_error(file, Error::os(c.code));
        if (c.says.empty()) {
            EXPECT_EQ(said.display(), Error::os(c.code).display());
            EXPECT_EQ(said.os_code(), c.code);
        } else {
            EXPECT_EQ(said.display(), c.says);
        }
    }
}

// Replacing a file whole: the new bytes land with the replaced file's permissions, and a write
// that fails leaves the old file as it was and no temporary file beside it.
TEST(AtomicWriter, KeepsPermissionsAndLeavesNothingBehindOnFailure) {
    test::TempDir t;
    const fs::path source = t.write("source.cfg", "new bytes");
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> setup;  // makes the target in `dir`
        bool written;
        int mode;  // the target's permissions after the write (Linux), -1: not looked at
        std::function<void()> during = [] {};  // in force while the writer runs
    };
#ifndef _WIN32
    auto file_with_mode = [&](int mode) {
        return [mode](const fs::path& dir) {
            const fs::path p = dir / "target.cfg";
            std::ofstream(p) << "old";
            fs::permissions(p, static_cast<fs::perms>(mode));
            return p;
        };
    };
#endif
    std::vector<Case> cases = {
        // Its temporary file can't add to a name as long as names may be.
        {"a name of 255 characters",
         [](const fs::path& dir) {
             const fs::path p = dir / (std::string(251, 'n') + ".cfg");
             std::ofstream(p) << "old";
             return p;
         },
         true, -1},
        {"a folder in its place",
         [](const fs::path& dir) {
             fs::create_directories(dir / "target.cfg" / "inside");
             return dir / "target.cfg";
         },
         false, -1},
#ifndef _WIN32
        {"a private file", file_with_mode(0600), true, 0600},
        {"an executable file", file_with_mode(0755), true, 0755},
        {"a read-only file", file_with_mode(0444), true, 0444},
        // The bytes don't fit: a file size limit makes the write itself fail midway.
        {"a write cut short", file_with_mode(0640), false, 0640,
         [] {
             struct rlimit tiny {};
             ::getrlimit(RLIMIT_FSIZE, &tiny);
             tiny.rlim_cur = 4;
             ::signal(SIGXFSZ, SIG_IGN);
             ::setrlimit(RLIMIT_FSIZE, &tiny);
         }},
#endif
    };
    for (const Case& c : cases) {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", copied" : ", written"));
            const fs::path dir = t / (std::string(c.name) + (copy ? " copy" : " write"));
            fs::create_directories(dir);
            const fs::path target = c.setup(dir);
            Status s;
            {
#ifndef _WIN32
                struct rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
#endif
                c.during();
                s = copy ? copy_file_atomic(source, target) : write_file_atomic(target, "new bytes");
#ifndef _WIN32
                ::setrlimit(RLIMIT_FSIZE, &limit);
#endif
            }
            EXPECT_EQ(s.ok(), c.written) << (s ? "" : s.error().display());
            if (!path_is_dir(target)) {
                EXPECT_EQ(read_file(target).value_or("<unreadable>"), c.written ? "new bytes" : "old");
            }
#ifndef _WIN32
            if (c.mode >= 0) {
                EXPECT_EQ(static_cast<int>(fs::status(target).permissions() & fs::perms::all), c.mode);
            }
#endif
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir)) names.push_back(path_display(e.path().filename()));
            EXPECT_EQ(names, std::vector<std::string>{path_display(target.filename())});
        }
    }
}

// A file over the limit its reader gives is refused by its size before anything is read: a
// sparse file of a gigabyte as fast as one byte too many.
TEST(ReadFile, SizeLimitIsCheckedBeforeReading) {
    test::TempDir t;
    const fs::path exact = t.write("exact", "12345678");
    EXPECT_EQ(read_file(exact, 8).value(), "12345678");
    EXPECT_EQ(read_file(exact, 7).error().display(), "file too large (over 7 bytes)");
    const fs::path sparse = t / "big.jpg";
    t.write("big.jpg", "");
    fs::resize_file(sparse, 1ull << 30);
    EXPECT_EQ(read_file(sparse, 64ull << 20).error().display(), "file too large (over 64 MB)");
    EXPECT_EQ(read_file(sparse).error().display(), "file too large (over 64 MB)");
#ifndef _WIN32
    // A file whose size says nothing is stopped at the limit while it is read.
    EXPECT_EQ(read_file("/proc/self/maps", 16).error().display(), "file too large (over 16 bytes)");
#endif
}

// A mapped file reads as its bytes, an empty one as none, a missing one as the system's error;
// moving the mapping keeps the bytes where they are.
TEST(MappedFile, ReadsTheFilesBytes) {
    test::TempDir t;
    const std::string bytes("font\0data\xff", 10);
    Result<MappedFile> m = MappedFile::open(t.write("a.ttf", bytes));
    ASSERT_TRUE(m) << m.error().display();
    EXPECT_EQ(m->bytes(), bytes);
    const char* at = m->bytes().data();
    MappedFile moved = std::move(*m);
    EXPECT_TRUE(m->empty());
    EXPECT_EQ(moved.bytes().data(), at);
    EXPECT_EQ(moved.bytes(), bytes);

    Result<MappedFile> empty = MappedFile::open(t.write("empty.ttf", ""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(MappedFile::open(t / "missing.ttf"));
}

}  // namespace
}  // namespace qm
