/*
 * Tests finding running processes by file name on Linux, using helper processes started under
 * chosen names. A wanted name ending in ".exe", in any case, also matches a process named without
 * it, and whole names are compared. Names longer than the kernel's short name are found. It also
 * checks a process's image path and that window queries give nothing on Linux.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/game_process.hpp"
#include "platform/system.hpp"

namespace qm {
namespace {

// A random number below 1000000 after "qmt" keeps the names apart from real programs and from
// other runs.
std::string unique_stem() {
    std::random_device rd;
    return "qmt" + std::to_string(rd() % 1000000);
}

TEST(ProcessList, FindsTheGameUnderItsWindowsAndLinuxNames) {
    // Names of their own: the player's game may be open on this machine.
    const std::string stem = unique_stem();
    {
        test::NamedProcess windows_name(stem + ".exe");
        ASSERT_TRUE(windows_name.started());
        EXPECT_TRUE(is_process_running(stem + ".exe"));
        EXPECT_TRUE(is_process_running(stem + ".EXE"));
    }
    test::NamedProcess native_name(stem);
    ASSERT_TRUE(native_name.started());
    EXPECT_TRUE(is_process_running(stem + ".exe"));
    EXPECT_TRUE(is_process_running(stem + ".Exe"));
    EXPECT_TRUE(is_process_running(stem));
}

TEST(ProcessList, ComparesWholeFileNames) {
    const std::string stem = unique_stem();
    {
        test::NamedProcess p(stem + ".exe");
        ASSERT_TRUE(p.started());
        EXPECT_TRUE(is_process_running(stem + ".EXE"));
        // The ".exe" is dropped only from the wanted name, never from a process name.
        EXPECT_FALSE(is_process_running(stem));
        // A four-character prefix with ".exe" must not match the longer name.
        EXPECT_FALSE(is_process_running(stem.substr(0, 4) + ".exe"));
    }
    EXPECT_FALSE(is_process_running(stem + ".exe"));
}

TEST(ProcessList, FindsNamesLongerThanTheKernelsShortName) {
    const std::string name = unique_stem() + "-with-a-long-program-name.exe";
    test::NamedProcess p(name);
    ASSERT_TRUE(p.started());
    EXPECT_TRUE(is_process_running(name));
    // The first 15 characters alone must not match, because the full name is compared.
    EXPECT_FALSE(is_process_running(name.substr(0, 15)));
}

TEST(ProcessList, ImagePathOfAProcess) {
    test::NamedProcess p(unique_stem() + ".exe");
    ASSERT_TRUE(p.started());
    auto image = process_image_path(p.pid());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::filesystem::path(*image), std::filesystem::canonical(p.path()));
    // Pid 0 has no image path.
    EXPECT_EQ(process_image_path(0), std::nullopt);
}

TEST(ProcessList, NoWindowQueriesOnLinux) {
    EXPECT_EQ(foreground_process(), std::nullopt);
    EXPECT_TRUE(list_running_apps().empty());
}

}  // namespace
}  // namespace qm
