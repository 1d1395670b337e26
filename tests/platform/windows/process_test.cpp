/*
 * Tests Windows process lookups. is_process_running matches image names without regard to letter
 * case, lower-casing non-ASCII names by Unicode. process_image_path gives a process's image path,
 * or none for pid 0. NamedProcess runs a process under a chosen image name for as long as its
 * scope lasts.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <random>

#include "support/game_process.hpp"
#include "platform/system.hpp"

namespace qm {
namespace {

TEST(ProcessList, FindsAProgramInAnyLetterCase) {
    // A name of its own: the player's game may be open on this machine.
    std::random_device rd;
    // A random suffix keeps the name from matching a real game that may be running.
    const std::string stem = "cs2-" + std::to_string(rd() % 1000000);
    {
        test::NamedProcess game(stem + ".exe");
        ASSERT_TRUE(game.started());
        EXPECT_TRUE(is_process_running(stem + ".exe"));
        // The same name upper-cased must still match.
        EXPECT_TRUE(is_process_running("CS2-" + stem.substr(4) + ".EXE"));
        // Without ".exe" the name is not found, so a prefix match does not count.
        EXPECT_FALSE(is_process_running(stem));

        auto image = process_image_path(game.pid());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(file_name_text(*image), stem + ".exe");
    }
    // Once NamedProcess has left scope, the process is no longer found.
    EXPECT_FALSE(is_process_running(stem + ".exe"));
}

TEST(ProcessList, NonAsciiNamesAreLowerCasedByUnicode) {
    std::random_device rd;
    // "ÉCRAN-<n>.exe" started, asked for in lower case.
    std::string tag = std::to_string(rd() % 1000000);
    test::NamedProcess p("\xc3\x89" "CRAN-" + tag + ".EXE");
    ASSERT_TRUE(p.started());
    EXPECT_TRUE(is_process_running("\xc3\xa9" "cran-" + tag + ".exe"));
}

TEST(ProcessList, ImagePathOfThisProcessAndOfNone) {
    auto own = process_image_path(GetCurrentProcessId());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(file_name_text(*own), "quellmark_tests.exe");
    // Pid 0 has no image path, so the lookup gives none.
    EXPECT_EQ(process_image_path(0), std::nullopt);
}

}  // namespace
}  // namespace qm
