/*
 * Checks the platform-neutral Steam lookups. These cover picking Steam's folder from candidates
 * and registry values, building account and game paths, ordering libraries from libraryfolders.vdf
 * and finding the game's cfg folder in them. They also cover listing accounts from loginusers.vdf
 * together with userdata folder names, labelling and sorting those accounts, and two file helpers.
 * TempDir gives each test its own folder to build fixtures in.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/fs.hpp"
#include "steam/steam.hpp"
#include "steam/platform.hpp"
#include "game_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

using test::TempDir;

TEST(SteamDir, MarkersDecide) {
    TempDir t;
    const fs::path none = t / "none", with_userdata = t / "a", with_exe = t / "b", exe_dir = t / "c";
    test::mkdirs(with_userdata / "userdata");
    t.write(fs::path("b") / steam_detail::kSteamProgramFile, "");
    test::mkdirs(exe_dir / steam_detail::kSteamProgramFile);  // a folder of that name is no marker

    // The first candidate holding either marker wins, so with_exe comes back ahead of
    // with_userdata; none and exe_dir are skipped.
    EXPECT_EQ(find_steam_dir_in({none, exe_dir, with_exe, with_userdata}), with_exe);
    EXPECT_EQ(find_steam_dir_in({with_userdata, with_exe}), with_userdata);
    EXPECT_EQ(find_steam_dir_in({none, exe_dir}), std::nullopt);
    EXPECT_EQ(find_steam_dir_in({}), std::nullopt);
}

TEST(SteamDir, RegistryCandidates) {
    using steam_detail::registry_steam_dir_candidates;
    const std::string def = "C:\\Program Files (x86)\\Steam";
    // Each registry value has its slashes turned into backslashes with case kept, in order, and
    // the default install folder follows in each case.
    EXPECT_EQ(registry_steam_dir_candidates("c:/program files (x86)/steam", std::nullopt),
              (std::vector<std::string>{"c:\\program files (x86)\\steam", def}));
    EXPECT_EQ(registry_steam_dir_candidates("D:/Steam", "E:\\Steam"), (std::vector<std::string>{"D:\\Steam", "E:\\Steam", def}));
    EXPECT_EQ(registry_steam_dir_candidates(std::nullopt, std::nullopt), std::vector<std::string>{def});
}

TEST(SteamPaths, AccountFolders) {
    const fs::path steam = path_from_utf8("steam");
    const fs::path ud = join_path(steam, "userdata");
    EXPECT_EQ(userdata_dir(steam), ud);
    EXPECT_EQ(app_userdata_dir(steam, 22202, 760), join_path(join_path(ud, "22202"), "760"));
    // 4294967295, the largest 32-bit account id, is written out in full; the game folder is 730
    // under local/cfg.
    const fs::path cfg = account_cfg_dir(steam, 4294967295u);
    EXPECT_EQ(cfg, join_path(join_path(join_path(join_path(ud, "4294967295"), "730"), "local"), "cfg"));
    EXPECT_EQ(keys_vcfg_path(cfg), join_path(cfg, "cs2_user_keys_0_slot0.vcfg"));
    // No doubled separator after a trailing one.
    std::string with_sep = path_display(steam) + std::string(1, static_cast<char>(fs::path::preferred_separator));
    EXPECT_EQ(path_display(join_path(path_from_utf8(with_sep), "x")), path_display(join_path(steam, "x")));
}

TEST(SteamLibraries, RealFileFindsGameOnSecondLibrary) {
    TempDir t;
    const fs::path steam = t / "Steam", games = t / "Games Ü", empty = t / "Empty";
    test::write_library_folders(steam, {{"@STEAM@", steam}, {"@GAMES@", games}, {"@EMPTY@", empty}});
    // The library listing the game comes first. The Steam folder appears both where the file lists
    // it and again at the end.
    EXPECT_EQ(library_search_order(steam, 730), (std::vector<fs::path>{games, steam, empty, steam}));

    // Installed but without its cfg folder: no cfg folder.
    const fs::path install = join_path(join_path(join_path(games, "steamapps"), "common"), "Counter-Strike Global Offensive");
    test::mkdirs(install);
    EXPECT_EQ(find_game_install(steam, 730, "Counter-Strike Global Offensive"), install);
    // The install folder alone is not enough; game/csgo/cfg must exist.
    EXPECT_EQ(find_game_cfg_dir(steam), std::nullopt);
    const fs::path cfg = join_path(join_path(join_path(install, "game"), "csgo"), "cfg");
    test::mkdirs(cfg);
    EXPECT_EQ(find_game_cfg_dir(steam), cfg);
    // A copy in the Steam folder itself comes later in the order.
    test::mkdirs(join_path(join_path(join_path(join_path(steam, "steamapps"), "common"), "Counter-Strike Global Offensive"), "game"));
    EXPECT_EQ(find_game_cfg_dir(steam), cfg);
}

TEST(SteamLibraries, SearchOrderRules) {
    TempDir t;
    const fs::path steam = t / "s";
    t.write(fs::path("s") / "steamapps" / "libraryfolders.vdf",
            "\"LibraryFolders\" {\n"
            " \"0\" { \"path\" \"L0\" \"apps\" { \"440\" \"1\" \"0730\" \"1\" } }\n"
            " \"1\" { \"PATH\" \"L1\" \"apps\" { \"730\" \"1\" } }\n"
            " \"2\" { \"path\" \"L2\" }\n"
            " \"x\" \"text entry\"\n"
            " \"3\" { \"path\" { } \"apps\" { \"730\" \"1\" } }\n"
            " \"4\" { \"path\" \"L3\" \"apps\" { \"730\" \"1\" } }\n"
            " \"5\" { \"path\" \"L4\" \"apps\" \"730\" }\n"
            "}\n");
    auto p = [](const char* s) { return path_from_utf8(s); };
    // Libraries whose apps object holds the key "730" come first, here L3 ahead of L1. "0730" does
    // not count, and neither does an apps text. The other libraries follow in file order, with
    // PATH matched regardless of case. Entries whose path is an object, and text entries, are
    // skipped. The Steam folder comes last.
    EXPECT_EQ(library_search_order(steam, 730), (std::vector<fs::path>{p("L3"), p("L1"), p("L0"), p("L2"), p("L4"), steam}));

    // Missing, unparsable or non-UTF-8 files leave only the Steam folder.
    for (std::string_view bad : {std::string_view("\"libraryfolders\" {"), std::string_view("\"libraryfolders\" { \"0\" { \"path\" \"\xFF\" } }")}) {
        t.write(fs::path("s") / "steamapps" / "libraryfolders.vdf", bad);
        EXPECT_EQ(library_search_order(steam, 730), std::vector<fs::path>{steam}) << bad;
    }
    // With no libraryfolders.vdf, the Steam folder is still searched.
    EXPECT_EQ(library_search_order(t / "nowhere", 730), std::vector<fs::path>{t / "nowhere"});
}

TEST(SteamAccounts, RealLoginUsersAndUserdata) {
    TempDir t;
    const fs::path steam = t.path();
    t.write(fs::path("config") / "loginusers.vdf", test::fixture("loginusers.vdf"));
    // "+5" and "007" count as accounts 5 and 7. "0", "abc", "config" and 4294967296, which is over
    // 32 bits, give no account.
    for (const char* name : {"22202", "+5", "007", "0", "abc", "4294967296", "config"})
        test::mkdirs(userdata_dir(steam) / name);
    // This userdata entry is a plain file and merges with the loginusers entry at accounts[4].
    t.write(fs::path("userdata") / "139734272", "a file counts too");

    auto accounts = list_steam_accounts(steam);
    std::vector<std::string> labels;
    for (const auto& a : accounts) labels.push_back(steam_account_label(a));
    // Sorted by the lower-cased label, byte by byte: "account 5" < "account 7" < "gabe" < "zoë" < "ärger".
    EXPECT_EQ(labels, (std::vector<std::string>{"Account 5", "Account 7", "Gabe (gaben)", "Zoë ✦ 小雪 (zoe_k)", "Ärger"}));
    ASSERT_EQ(accounts.size(), 5u);
    EXPECT_EQ(accounts[2], (SteamAccount{"gaben", "Gabe", 22202}));
    EXPECT_EQ(accounts[3], (SteamAccount{"zoe_k", "Zoë ✦ 小雪", 52079950}));
    EXPECT_EQ(accounts[4], (SteamAccount{"Ärger", std::nullopt, 139734272}));  // empty persona name is absent
    // Account 5 has no loginusers entry, so it has neither name.
    EXPECT_EQ(accounts[0], (SteamAccount{std::nullopt, std::nullopt, 5}));
}

TEST(SteamAccounts, KeysAndSorting) {
    TempDir t;
    // A leading plus is accepted and ACCOUNTNAME is matched regardless of case. A minus sign, 21
    // digits and a value past 64 bits are rejected. The repeated key gives a second account rather
    // than replacing the first, and the entry with no names still yields Account 0.
    t.write(fs::path("config") / "loginusers.vdf",
            "\"users\" {\n"
            " \"76561197960265737\" { \"personaname\" \"bob\" }\n"
            " \"+76561197960265738\" { \"ACCOUNTNAME\" \"Alice\" }\n"
            " \"-76561197960265739\" { \"personaname\" \"minus\" }\n"
            " \"765611979602657370000\" { \"personaname\" \"21 digits\" }\n"
            " \"18446744073709551616\" { \"personaname\" \"overflow\" }\n"
            " \"76561197960265737\" { \"personaname\" \"bob again\" }\n"
            " \"76561197960265728\" { }\n"
            "}\n");
    test::mkdirs(t / "userdata" / "12");
    auto accounts = list_steam_accounts(t.path());
    std::vector<std::string> labels;
    for (const auto& a : accounts) labels.push_back(steam_account_label(a));
    EXPECT_EQ(labels, (std::vector<std::string>{"Account 0", "Account 12", "Alice", "bob", "bob again"}));

    // Nothing readable at all: no accounts, no error.
    EXPECT_TRUE(list_steam_accounts(t / "missing").empty());
    t.write(fs::path("config") / "loginusers.vdf", "\"users\" \"text\"");
    // A top-level text value yields no users, so only userdata/12 is left.
    EXPECT_EQ(list_steam_accounts(t.path()).size(), 1u);  // the userdata folder alone
}

TEST(SteamAccounts, Labels) {
    // Both names give "persona (account)"; one name alone is used as it stands; with neither, the
    // numeric id is used.
    EXPECT_EQ(steam_account_label({"acc", "Persona", 1}), "Persona (acc)");
    EXPECT_EQ(steam_account_label({std::nullopt, "Persona", 1}), "Persona");
    EXPECT_EQ(steam_account_label({"acc", std::nullopt, 1}), "acc");
    EXPECT_EQ(steam_account_label({std::nullopt, std::nullopt, 4294967295u}), "Account 4294967295");
}

TEST(SteamDirs, HasEntries) {
    TempDir t;
    EXPECT_FALSE(dir_has_entries(t / "missing"));
    test::mkdirs(t / "empty");
    EXPECT_FALSE(dir_has_entries(t / "empty"));
    test::mkdirs(t / "one" / "sub");
    EXPECT_TRUE(dir_has_entries(t / "one"));
    auto f = t.write("file", "x");
    // A regular file has no entries in the sense this checks.
    EXPECT_FALSE(dir_has_entries(f));
}

TEST(SteamFiles, ReadUtf8File) {
    TempDir t;
    EXPECT_EQ(*read_utf8_file(t.write("ok", "ü")), "ü");
    auto bad = read_utf8_file(t.write("bad", "a\xFF"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "stream did not contain valid UTF-8");
    auto missing = read_utf8_file(t / "missing");
    ASSERT_FALSE(missing);
    // A missing file and bad UTF-8 fail differently: the missing file fails as not found, and the
    // bad bytes fail with a message of their own.
    EXPECT_TRUE(missing.error().is_not_found());
}

}  // namespace
}  // namespace qm
