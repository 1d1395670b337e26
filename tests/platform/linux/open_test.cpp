#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/linux/spawn.hpp"
#include "platform/open.hpp"
#include "support/wait.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

TEST(OpenProgram, FindsExecutablesAlongPath) {
    test::TempDir tmp;
    auto plain = tmp.write("a/xdg-open", "#!/bin/sh\n");
    auto exe = tmp.write("b/xdg-open", "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    const std::string path = "::" + (tmp / "none").string() + ":" + (tmp / "a").string() + ":" + (tmp / "b").string();
    EXPECT_EQ(find_in_path("xdg-open", path), exe.string());
    EXPECT_EQ(find_in_path("xdg-open", (tmp / "a").string()), std::nullopt);
    EXPECT_EQ(find_in_path("xdg-open", ""), std::nullopt);
}

TEST(OpenProgram, RunsInAGrandchildAndLeavesNothingToReap) {
    test::TempDir tmp;
    const std::string marker = (tmp / "ran").string();
    // The argument reaches the program as it is: no shell reads it.
    const std::string odd = "folder with 'quotes' $(touch " + (tmp / "injected").string() + ") ; x";
    ASSERT_TRUE(spawn_orphan("/bin/sh", {"sh", "-c", "echo $PPID > \"$0.ppid\"; printf '%s' \"$1\" > \"$0\"", marker, odd}));
    // The intermediate child is already reaped (no zombie waits here); the program runs on its own.
    int status = 0;
    EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
    ASSERT_TRUE(test::wait_until([&] { return tmp.read("ran") == odd; })) << tmp.read("ran");
    EXPECT_FALSE(std::filesystem::exists(tmp / "injected"));
    // Not our own child: its parent was the short-lived intermediate one.
    EXPECT_NE(std::stol(tmp.read("ran.ppid")), static_cast<long>(::getpid()));

    // A program that isn't there: the start still returns, nothing is left behind.
    EXPECT_TRUE(spawn_orphan((tmp / "missing").string(), {"missing"}));
    EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
}

// Without xdg-open a folder or a link opens nowhere: the error says what to install.
TEST(OpenProgram, SaysWhatIsMissing) {
    test::TempDir tmp;
    test::ScopedEnv path("PATH", (tmp / "empty").string());
    const Status folder = open_folder(tmp.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().display(), "no program to open folders with found - install xdg-utils (xdg-open)");
    const Status url = open_url("https://quellmark.app");
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().display(), "no program to open web links with found - install xdg-utils (xdg-open)");
}

}  // namespace
}  // namespace qm
