/*
 * Tests platform helpers that need no running system. It covers file_name_text's last-component
 * rule over Windows and POSIX spellings, and the grouping of running windows into one entry per
 * program, ordered by lower-cased name. It also covers the quoting of the autostart command and
 * protect_data/unprotect_data round trips, run with HOME pointed at a temporary folder.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "platform/system.hpp"

namespace qm {
namespace {

TEST(FileNameText, SplitsWindowsPaths) {
    // The last component skips a trailing separator or ".", while a root, a bare drive, a share or
    // a ".." ending gives back the whole text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Games\\cs2.exe", "cs2.exe"},
        {"C:/Games/cs2.exe", "cs2.exe"},
        {"C:\\Games\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe", "cs2.exe"},
        {"cs2.exe", "cs2.exe"},
        {"C:cs2.exe", "cs2.exe"},
        {"C:\\Games\\", "Games"},
        {"C:\\Games\\.", "Games"},
        {"\\\\server\\share\\tools\\app.exe", "app.exe"},
        {"\\\\?\\C:\\Games\\cs2.exe", "cs2.exe"},
        {"\\\\?\\UNC\\server\\share\\app.exe", "app.exe"},
        {"/usr/bin/cs2", "cs2"},
        {"C:\\Spiele\\\xc3\x9c" "ber.exe", "\xc3\x9c" "ber.exe"},
        // No last component: the whole text.
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"C:\\Games\\..", "C:\\Games\\.."},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY1"},
        {"", ""},
    };
    // The input path is printed with each failure, to show which case broke.
    for (const auto& [path, name] : cases) EXPECT_EQ(file_name_text(path), name) << path;
}

TEST(RunningApps, OneEntryPerProgramSortedByLowerCaseName) {
    RunningAppMap map;
    // Entries are keyed by the lower-cased file name, so Game.EXE and game.exe below collide.
    add_running_app(map, "C:\\Tools\\Zeta.exe", "Zeta main");
    add_running_app(map, "C:\\Games\\Game.EXE", "First window");
    // Same program in another folder and case: dropped, and the first entry keeps its name and
    // title.
    add_running_app(map, "D:\\Other\\game.exe", "Second window");
    add_running_app(map, "C:\\Tools\\alpha.exe", "Alpha");
    add_running_app(map, "C:\\Tools\\\xc3\x84rger.exe", "Umlaut");  // lower-cased by Unicode, after ASCII
    add_running_app(map, "C:\\Tools\\\xc3\xa4rger.exe", "Umlaut again");
    // Only four entries: each pair that differs by case alone collapses into its first-added
    // entry.
    const std::vector<RunningApp> want = {
        {"alpha.exe", "Alpha"},
        {"Game.EXE", "First window"},
        {"Zeta.exe", "Zeta main"},
        {"\xc3\x84rger.exe", "Umlaut"},
    };
    EXPECT_EQ(running_apps_in_order(map), want);
}

TEST(Autostart, CommandQuotesThePath) {
    // The path is quoted because it contains a space, and the program is started with --minimized.
    EXPECT_EQ(autostart_command("C:\\Games\\My Tools\\app.exe"), "\"C:\\Games\\My Tools\\app.exe\" --minimized");
}

// Protection keeps its key under the home folder on Linux: point that at a temp folder.
class Protection : public ::testing::Test {
protected:
    // Declared first, so the folder exists before HOME points at it; members are destroyed in
    // reverse order, so HOME is restored before the folder goes.
    test::TempDir home_;
    test::ScopedEnv home_env_{"HOME", path_display(home_.path())};
    test::ScopedEnv data_env_{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(Protection, RoundTripsAnyBytes) {
    std::string big(200000, '\0');
    // Fills the buffer with varied bytes, e.g. i=1 gives 7919 % 251 = 138 and i=0 gives 0.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
    for (const std::string& plain : {std::string(), std::string("{\"token\":\"abc\",\"user\":{\"id\":1}}"),
                                     std::string("\0\xff\x01zero\0", 8), big}) {
        auto sealed = protect_data(plain);
        ASSERT_TRUE(sealed.ok()) << sealed.error().display();
        // If the plain bytes appear anywhere in the sealed text, they were stored unsealed.
        if (!plain.empty()) { EXPECT_EQ(sealed->find(plain), std::string::npos) << "stored in the clear"; }
        auto opened = unprotect_data(*sealed);
        ASSERT_TRUE(opened.ok()) << opened.error().display();
        EXPECT_EQ(*opened, plain);
    }
}

TEST_F(Protection, SameInputSealsDifferentlyEachTime) {
    auto a = protect_data("session");
    auto b = protect_data("session");
    ASSERT_TRUE(a.ok() && b.ok());
    // Two seals of the same text must differ, so sealing cannot be a fixed mapping.
    EXPECT_NE(*a, *b);
}

TEST_F(Protection, RejectsBytesThatAreNotProtectedData) {
    // Empty input, plain text and 300 repeated bytes must all fail with the same message.
    for (const std::string& junk : {std::string(), std::string("plain text session"), std::string(300, 'x')}) {
        auto r = unprotect_data(junk);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().display(), "saved login can't be decrypted");
    }
}

TEST(ProtectionEntropy, IsTwentySevenPrintableCharacters) {
    // Exactly 27 characters, all printable ASCII from 0x20 to 0x7e.
    ASSERT_EQ(kProtectionEntropy.size(), 27u);
    for (char c : kProtectionEntropy) EXPECT_TRUE(c >= 0x20 && c < 0x7f);
}

}  // namespace
}  // namespace qm
