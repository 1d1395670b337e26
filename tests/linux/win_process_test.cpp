/*
 * Tests the process-list queries by starting copies of /bin/sleep under chosen file names and
 * asking is_process_running and process_image_path about them. NamedProcess owns each copy, so
 * leaving a scope ends that process before the later checks. unique_stem gives names that other
 * processes on the machine are unlikely to share.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "support/temp_dir.hpp"
#include "win.hpp"

extern char** environ;

namespace qm {
namespace {

// A copy of /bin/sleep started under a chosen file name; killed when dropped.
class NamedProcess {
public:
    // When the spawn fails, pid_ stays -1; the tests catch that with ASSERT_GT and the destructor
    // skips it.
    NamedProcess(const std::filesystem::path& dir, const std::string& name) : path_(dir / name) {
        std::filesystem::copy_file("/bin/sleep", path_);
        std::string arg0 = path_.string();
        char seconds[] = "120";
        char* argv[] = {arg0.data(), seconds, nullptr};
        if (posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    // waitpid reaps the killed child, so it no longer shows in the process list when later checks
    // run.
    ~NamedProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t pid_ = -1;
};

// Returns "qmt" followed by a random number below 1000000, for example "qmt48213".
std::string unique_stem() {
    std::random_device rd;
    return "qmt" + std::to_string(rd() % 1000000);
}

TEST(ProcessList, FindsTheGameUnderItsWindowsAndLinuxNames) {
    test::TempDir dir;
    {
        NamedProcess windows_name(dir.path(), "cs2.exe");
        ASSERT_GT(windows_name.pid(), 0);
        EXPECT_TRUE(is_process_running("cs2.exe"));
        EXPECT_TRUE(is_process_running("CS2.EXE"));
    }
    // The first process is gone by here. A native name without ".exe" must still match a wanted
    // name that has it, in any letter case.
    test::TempDir dir2;
    NamedProcess native_name(dir2.path(), "cs2");
    ASSERT_GT(native_name.pid(), 0);
    EXPECT_TRUE(is_process_running("cs2.exe"));
    EXPECT_TRUE(is_process_running("Cs2.Exe"));
    EXPECT_TRUE(is_process_running("cs2"));
}

TEST(ProcessList, ComparesWholeFileNames) {
    test::TempDir dir;
    const std::string stem = unique_stem();
    {
        NamedProcess p(dir.path(), stem + ".exe");
        ASSERT_GT(p.pid(), 0);
        EXPECT_TRUE(is_process_running(stem + ".EXE"));
        // The ".exe" is dropped only from the wanted name, never from a process name.
        EXPECT_FALSE(is_process_running(stem));
        EXPECT_FALSE(is_process_running(stem.substr(0, 4) + ".exe"));
    }
    // The scope has ended and killed the process, so the same name no longer matches.
    EXPECT_FALSE(is_process_running(stem + ".exe"));
}

TEST(ProcessList, FindsNamesLongerThanTheKernelsShortName) {
    test::TempDir dir;
    const std::string name = unique_stem() + "-with-a-long-program-name.exe";
    NamedProcess p(dir.path(), name);
    ASSERT_GT(p.pid(), 0);
    EXPECT_TRUE(is_process_running(name));
    // The first 15 characters are all the kernel keeps as a process's short name, so this proves
    // the match uses the full name.
    EXPECT_FALSE(is_process_running(name.substr(0, 15)));
}

TEST(ProcessList, ImagePathOfAProcess) {
    test::TempDir dir;
    NamedProcess p(dir.path(), unique_stem() + ".exe");
    ASSERT_GT(p.pid(), 0);
    auto image = process_image_path(static_cast<std::uint32_t>(p.pid()));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::filesystem::path(*image), std::filesystem::canonical(p.path()));
    // A PID of 0 yields no image path.
    EXPECT_EQ(process_image_path(0), std::nullopt);
}

TEST(ProcessList, NoWindowQueriesOnLinux) {
    EXPECT_EQ(foreground_process(), std::nullopt);
    EXPECT_TRUE(list_running_apps().empty());
}

}  // namespace
}  // namespace qm
