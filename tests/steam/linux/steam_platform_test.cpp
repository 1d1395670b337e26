/*
 * Checks how Steam's folder and the signed-in account are found on Linux, from HOME, XDG_DATA_HOME
 * and ~/.steam/registry.vdf. ScopedEnv sets an environment variable, or clears it when given
 * std::nullopt. registry_vdf writes a text shaped like that registry file.
 */
#include <gtest/gtest.h>

#include "steam/game_fixtures.hpp"
#include "steam/steam.hpp"
#include "steam/platform.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

using test::ScopedEnv;
using test::TempDir;

// An empty steam_path leaves out the SteamPath line; the doubled braces are fmt's escape for a
// literal brace.
std::string registry_vdf(std::string_view steam_path, std::string_view active_user) {
    return fmt::format(
        "\"Registry\"\n{{\n\t\"HKCU\"\n\t{{\n\t\t\"Software\"\n\t\t{{\n\t\t\t\"Valve\"\n\t\t\t{{\n\t\t\t\t\"Steam\"\n"
        "\t\t\t\t{{\n\t\t\t\t\t\"language\"\t\t\"english\"\n{}\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{{\n"
        "\t\t\t\t\t\t\"pid\"\t\t\"4242\"\n\t\t\t\t\t\t\"ActiveUser\"\t\t\"{}\"\n\t\t\t\t\t}}\n\t\t\t\t}}\n"
        "\t\t\t}}\n\t\t}}\n\t}}\n}}\n",
        steam_path.empty() ? std::string() : fmt::format("\t\t\t\t\t\"SteamPath\"\t\t\"{}\"\n", steam_path), active_user);
}

TEST(SteamLinux, FolderFromHome) {
    TempDir home;
    ScopedEnv h("HOME", path_display(home.path()));
    ScopedEnv x("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(steam_detail::steam_dir_candidates(),
              (std::vector<fs::path>{home / ".steam" / "steam", home / ".local" / "share" / "Steam"}));
    // Neither candidate exists yet, so no folder is found.
    EXPECT_EQ(find_steam_dir(), std::nullopt);

    test::mkdirs(home / ".local" / "share" / "Steam" / "userdata");
    EXPECT_EQ(find_steam_dir(), home / ".local" / "share" / "Steam");
    home.write(fs::path(".steam") / "steam" / "steam.sh", "#!/bin/sh\n");
    // Once both candidates are marked, the earlier one in the candidate list is returned.
    EXPECT_EQ(find_steam_dir(), home / ".steam" / "steam");

    // Steam's own record of its folder comes first.
    const fs::path recorded = home / "elsewhere";
    test::mkdirs(recorded / "userdata");
    home.write(fs::path(".steam") / "registry.vdf", registry_vdf(path_display(recorded), "0"));
    // The SteamPath recorded in registry.vdf wins over both candidates once that folder holds
    // userdata.
    EXPECT_EQ(find_steam_dir(), recorded);

    ScopedEnv x2("XDG_DATA_HOME", path_display(home / "xdg"));
    // With XDG_DATA_HOME set, the last candidate moves under it.
    EXPECT_EQ(steam_detail::steam_dir_candidates().back(), home / "xdg" / "Steam");
}

TEST(SteamLinux, ActiveUser) {
    TempDir home;
    ScopedEnv h("HOME", path_display(home.path()));
    EXPECT_EQ(read_active_steam_user(), std::nullopt);
    home.write(fs::path(".steam") / "registry.vdf", registry_vdf("", "0"));
    // ActiveUser "0" counts as no user.
    EXPECT_EQ(read_active_steam_user(), std::nullopt);
    home.write(fs::path(".steam") / "registry.vdf", registry_vdf("", "22202"));
    EXPECT_EQ(read_active_steam_user(), 22202u);
    home.write(fs::path(".steam") / "registry.vdf", registry_vdf("", "4294967296"));
    // 4294967296 is one more than the largest 32-bit value, so it is rejected; so is the truncated
    // text below.
    EXPECT_EQ(read_active_steam_user(), std::nullopt);
    home.write(fs::path(".steam") / "registry.vdf", "\"Registry\" {");
    EXPECT_EQ(read_active_steam_user(), std::nullopt);
}

}  // namespace
}  // namespace qm
