// The program run with --diagnose against temporary Steam and settings folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "crosshair/crosshair.hpp"
#include "crosshair/share_code.hpp"
#include "diagnose.hpp"
#include "diagnose_program.hpp"
#include "steam/game_files.hpp"
#include "steam/game_fixtures.hpp"
#include "steam/steam.hpp"
#include "support/run_program.hpp"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The account id of the first entry in loginusers.vdf below, which the program prints as "Logged
// in: Some(22202)" and in that account's "[22202]" list line; the second entry's SteamID64 ends in
// ...265733, which the tests expect as "[5]".
constexpr std::uint32_t kGaben = 22202;  // SteamID64 76561197960287930

// Splits on '\n' and drops each separator, so "a\nb\n" gives {"a", "b"} and "" gives {}. A
// trailing piece with no '\n' gets "<no line break>" appended, so "a\nb" gives {"a", "b<no line
// break>"} and a missing final newline shows up as a mismatch.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(s.substr(start, nl - start));
    if (start < s.size()) out.push_back(s.substr(start) + "<no line break>");
    return out;
}

// The vibrance and foreground lines come first; the machine decides them.
std::vector<std::string> after_foreground(const std::vector<std::string>& lines) {
    // Returns only the lines after the first "Foreground: " line. If there is none, a non-fatal
    // failure is recorded and an empty vector is returned, so the caller's comparison fails too.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with("Foreground: ")) return {lines.begin() + static_cast<long>(i) + 1, lines.end()};
    ADD_FAILURE() << "no foreground line";
    return {};
}

// Each test gets a fresh DiagnoseRun, so the HOME and APPDATA folders and the settings file start
// new every time.
class DiagnoseProgram : public ::testing::Test {
protected:
    // A Steam folder with a space and a non-ASCII letter in its path, two accounts and the game.
    std::filesystem::path make_steam(bool with_account_files) {
        // Built from UTF-8 text so the space and the 'ü' are the same on every platform; the
        // expected lines then check how the program prints such a path.
        std::filesystem::path steam = run.home / path_from_utf8("Steam für Tests");
        test::mkdirs(userdata_dir(steam));
        // TempDir::write takes a path relative to its folder, so the absolute Steam path is made
        // relative again. The first account has a PersonaName and the second does not, which the
        // expected list lines show as "Name (account) [id]" versus "account [id]".
        run.home.write(std::filesystem::relative(steam, run.home.path()) / "config" / "loginusers.vdf",
                       "\"users\"\n{\n"
                       "\t\"76561197960287930\"\n\t{\n\t\t\"AccountName\"\t\t\"gaben\"\n\t\t\"PersonaName\"\t\t\"Gabe\"\n\t}\n"
                       "\t\"76561197960265733\"\n\t{\n\t\t\"AccountName\"\t\t\"zoe\"\n\t}\n"
                       "}\n");
        // The game's cfg folder must exist for the head line "CS2 cfg folder: Some(...)".
        test::mkdirs(steam / "steamapps" / "common" / "Counter-Strike Global Offensive" / "game" / "csgo" / "cfg");
        // Files are written only for kGaben. "CL_Crosshair_Length" is in mixed case, yet the
        // expected crosshair has length 3, so the name must be matched regardless of case.
        // "sensitivity" is not part of the crosshair line.
        if (with_account_files) {
            std::filesystem::path cfg = account_cfg_dir(steam, kGaben);
            test::mkdirs(cfg);
            EXPECT_TRUE(write_file_atomic(join_path(cfg, kConvarsVcfgName),
                                          "\"config\"\n{\n\t\"convars\"\n\t{\n"
                                          "\t\t\"cl_crosshairstyle\"\t\t\"2\"\n\t\t\"CL_Crosshair_Length\"\t\t\"3\"\n"
                                          "\t\t\"cl_crosshair_gap\"\t\t\"-2\"\n\t\t\"cl_crosshair_thickness\"\t\t\"2\"\n"
                                          "\t\t\"sensitivity\"\t\t\"1.25\"\n\t}\n}\n"));
            // AccountWithItsFiles expects this fixture to be reported as "Binds: 16 keys".
            EXPECT_TRUE(write_file_atomic(keys_vcfg_path(cfg), test::fixture("cs2_user_keys_0_slot0.vcfg")));
        }
        return steam;
    }

    // The first three lines after the foreground line. The Steam path is in display form, while
    // the cfg folder is in debug form (quoted, backslashes doubled) inside Some(...); logged_in is
    // passed already formatted, such as "Some(22202)" or "None".
    std::vector<std::string> steam_head(const std::filesystem::path& steam, const std::string& logged_in) {
        return {"Steam: " + path_display(steam), "Logged in: " + logged_in,
                "CS2 cfg folder: Some(" +
                    debug_path(steam / "steamapps" / "common" / "Counter-Strike Global Offensive" / "game" / "csgo" / "cfg") +
                    ")"};
    }

    // Every run must exit 0, write nothing to stderr, and leave the settings folder with the same
    // two entries and bytes. EXPECT rather than ASSERT lets the caller still check the output.
    test::ProgramRun run_ok() {
        test::ProgramRun r = run.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        run.expect_settings_untouched();
        return r;
    }

    test::DiagnoseRun run;
};

// With no folder given, the registration only checks for a Steam installation already on the
// machine, and the test is skipped if it finds one.
TEST_F(DiagnoseProgram, NothingPresent) {
    test::SteamRegistration none(run, std::nullopt, std::nullopt);
    if (none.skip_reason()) GTEST_SKIP() << *none.skip_reason();
    test::ProgramRun r = run_ok();
    std::vector<std::string> lines = split_lines(r.out);
#ifndef _WIN32
    EXPECT_THAT(lines, ElementsAre("Vibrance backend unavailable: digital vibrance is not available on Linux (it needs "
                                   "NVIDIA's Windows driver)",
                                   "Foreground: None", "Steam: not found"));
#else
    // On Windows the vibrance line depends on the driver and the foreground line on the desktop,
    // so only the line count, the prefix and the last line are fixed.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "Vibrance backend unavailable: nvapi64.dll not found (no NVIDIA driver installed)");
    EXPECT_THAT(lines[1], StartsWith("Foreground: "));
    EXPECT_EQ(lines[2], "Steam: not found");
#endif
}

TEST_F(DiagnoseProgram, AccountWithItsFiles) {
    std::filesystem::path steam = make_steam(true);
    test::SteamRegistration reg(run, steam, kGaben);
    if (reg.skip_reason()) GTEST_SKIP() << *reg.skip_reason();

    // Built from the convars written by make_steam(true); the share code is computed with
    // encode_share_code rather than written out. Style 2 is named "Dynamic cross (legacy)".
    Crosshair expected;
    expected.style = 2;
    expected.length = 3;
    expected.gap = -2;
    expected.thickness = 2;
    std::vector<std::string> want = steam_head(steam, "Some(22202)");
    want.push_back("Crosshair: " + encode_share_code(expected) + " (Dynamic cross (legacy), length 3, gap -2, thickness 2)");
    want.push_back("Binds: 16 keys");
    want.push_back("  Gabe (gaben) [22202]");
    want.push_back("  zoe [5]");
    test::ProgramRun r = run_ok();
    EXPECT_THAT(after_foreground(split_lines(r.out)), ElementsAreArray(want)) << r.out;
}

// No account files exist, so both reads fail. Each failure still gives one line, and the account
// list still follows, for seven lines in all.
TEST_F(DiagnoseProgram, MissingCfgFolder) {
    std::filesystem::path steam = make_steam(false);
    test::SteamRegistration reg(run, steam, kGaben);
    if (reg.skip_reason()) GTEST_SKIP() << *reg.skip_reason();

    test::ProgramRun r = run_ok();
    std::vector<std::string> lines = after_foreground(split_lines(r.out));
    ASSERT_EQ(lines.size(), 7u) << r.out;
    std::vector<std::string> head = steam_head(steam, "Some(22202)");
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), head);
    std::filesystem::path cfg = account_cfg_dir(steam, kGaben);
    // The message text after "reading <path>: " comes from the OS, so only its prefix and "(os
    // error " are checked.
    EXPECT_THAT(lines[3], StartsWith("Crosshair: reading " + path_display(join_path(cfg, kConvarsVcfgName)) + ": "));
    EXPECT_THAT(lines[3], HasSubstr("(os error "));
    EXPECT_THAT(lines[4], StartsWith("Binds: reading " + path_display(keys_vcfg_path(cfg)) + ": "));
    EXPECT_THAT(lines[4], HasSubstr("(os error "));
    EXPECT_EQ(lines[5], "  Gabe (gaben) [22202]");
    EXPECT_EQ(lines[6], "  zoe [5]");
}

// The account files exist, but with no signed-in account there are no Crosshair or Binds lines;
// only the head and the account list follow.
TEST_F(DiagnoseProgram, NoAccountSignedIn) {
    std::filesystem::path steam = make_steam(true);
    test::SteamRegistration reg(run, steam, std::nullopt);
    if (reg.skip_reason()) GTEST_SKIP() << *reg.skip_reason();

    std::vector<std::string> want = steam_head(steam, "None");
    want.push_back("  Gabe (gaben) [22202]");
    want.push_back("  zoe [5]");
    test::ProgramRun r = run_ok();
    EXPECT_THAT(after_foreground(split_lines(r.out)), ElementsAreArray(want)) << r.out;
}

}  // namespace
}  // namespace qm
