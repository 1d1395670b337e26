/*
 * Checks on Linux how settings_dir picks the settings folder from APPDATA, XDG_CONFIG_HOME and
 * HOME, that the legacy folder migrates relative to the current folder when APPDATA is empty, and
 * that load_config returns a parse notice for its caller instead of writing it to stderr.
 */
#include <gtest/gtest.h>

#include "settings/config.hpp"
#include "core/fs.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

using test::ScopedEnv;

// Windows' C runtime can't keep an empty variable, so this case is tested here only.
TEST(SettingsDirLinux, EmptyAppDataIsRelative) {
    ScopedEnv empty("APPDATA", std::string());
    // An empty APPDATA gives a bare relative path, with no "./" in front, unlike the case with
    // nothing set.
    EXPECT_EQ(settings_dir(), std::filesystem::path("Quellmark"));
}

TEST(SettingsDirLinux, EmptyAppDataMigratesInTheCurrentFolder) {
    test::TempDir dir;
    std::filesystem::path old_cwd = std::filesystem::current_path();
    // The temp folder becomes the current folder before anything is written, so the relative
    // legacy and new folders both land inside it.
    std::filesystem::current_path(dir.path());
    ScopedEnv empty("APPDATA", std::string());
    dir.write("Fernhollow/config.toml", "x = 1\n");
    migrate_legacy_settings_dir();
    // The old current folder is put back before the checks, which use absolute paths below the
    // temp folder.
    std::filesystem::current_path(old_cwd);
    EXPECT_FALSE(path_exists(dir / "Fernhollow"));
    EXPECT_EQ(dir.read("Quellmark/config.toml"), "x = 1\n");
}

TEST(SettingsDirLinux, XdgFallbacks) {
    ScopedEnv appdata("APPDATA", std::nullopt);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
        EXPECT_EQ(settings_dir(), std::filesystem::path("/tmp/xdg/Quellmark"));
    }
    {
        // An empty XDG_CONFIG_HOME counts as unset, so HOME/.config is used.
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(settings_dir(), std::filesystem::path("/home/someone/.config/Quellmark"));
        // A non-empty APPDATA wins over HOME as well.
        ScopedEnv appdata_set("APPDATA", "/data");
        EXPECT_EQ(settings_dir(), std::filesystem::path("/data/Quellmark"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv home("HOME", std::nullopt);
        EXPECT_EQ(settings_dir(), std::filesystem::path("./Quellmark"));
    }
}

// The model prints nothing itself: the notice is handed to the caller, which prints it.
TEST(SettingsDirLinux, NoticeIsForTheCaller) {
    test::TempDir dir;
    ScopedEnv appdata("APPDATA", dir.path().string());
    dir.write("Quellmark/config.toml", "[ui]\naccent = 1\n");
    testing::internal::CaptureStderr();
    LoadedConfig loaded = load_config();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The config with the bad value loads as the defaults.
    EXPECT_EQ(loaded.config, default_config());
    EXPECT_EQ(loaded.notice, "ignoring invalid " + (dir.path() / "Quellmark" / "config.toml").string() +
                                 ": TOML parse error at line 2, column 10\n  |\n2 | accent = 1\n  |          ^\n"
                                 "invalid type: integer `1`, expected an array of length 3\n\n");
}

}  // namespace
}  // namespace qm
