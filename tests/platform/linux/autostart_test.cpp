/*
 * Tests the Linux autostart entry under a temporary HOME with XDG_CONFIG_HOME unset, so the entry
 * lives in HOME/.config/autostart. set_autostart writes or removes quellmark.desktop and removes
 * the former fernhollow.desktop only once the new state holds. autostart_enabled reads the entry,
 * and rewrite_legacy_autostart turns a former entry into the current one.
 */
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"
#include "platform/system.hpp"
#include "platform/linux/autostart.hpp"

namespace qm {
namespace {

class LinuxAutostart : public ::testing::Test {
protected:
    std::filesystem::path entry() const { return home_ / ".config/autostart/quellmark.desktop"; }
    std::filesystem::path former() const { return home_ / ".config/autostart/fernhollow.desktop"; }
    // The expected text is the entry built for this test binary's own path, which set_autostart
    // writes.
    std::string expected_entry() const { return autostart_desktop_entry(current_exe_path()->native()).value(); }

    test::TempDir home_;
    test::ScopedEnv home_env_{"HOME", path_display(home_.path())};
    // Unsetting XDG_CONFIG_HOME for each test keeps the entry under home_, whatever the machine's
    // environment sets.
    test::ScopedEnv config_env_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(LinuxAutostart, SwitchesOnAndOff) {
    EXPECT_FALSE(autostart_enabled());
    ASSERT_TRUE(set_autostart(true).ok());
    EXPECT_TRUE(autostart_enabled());
    EXPECT_EQ(home_.read(entry()), expected_entry());
    ASSERT_TRUE(set_autostart(true).ok()) << "twice is fine";
    EXPECT_EQ(home_.read(entry()), expected_entry());

    ASSERT_TRUE(set_autostart(false).ok());
    EXPECT_FALSE(autostart_enabled());
    EXPECT_FALSE(path_exists(entry()));
    ASSERT_TRUE(set_autostart(false).ok()) << "off when already off";
}

TEST_F(LinuxAutostart, EntryStartsThisProgramMinimized) {
    auto text = autostart_desktop_entry("/opt/My Tools/app");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
              "[Desktop Entry]\nType=Application\nName=Quellmark\nExec=\"/opt/My Tools/app\" --minimized\n"
              "Terminal=false\n");
    // Quoting for Exec, then the string escapes of desktop entries.
    auto odd = autostart_desktop_entry("/a/$x\"y\\z%`q");
    ASSERT_TRUE(odd.ok());
    EXPECT_NE(odd->find("Exec=\"/a/\\\\$x\\\\\"y\\\\\\\\z%%\\\\`q\" --minimized\n"), std::string::npos) << *odd;
    // A path with a byte that can't be written into the entry makes building it fail.
    EXPECT_FALSE(autostart_desktop_entry("/a/\xff").ok());
}

TEST_F(LinuxAutostart, FollowsXdgConfigHome) {
    test::TempDir config;
    test::ScopedEnv xdg("XDG_CONFIG_HOME", path_display(config.path()));
    ASSERT_TRUE(set_autostart(true).ok());
    // When XDG_CONFIG_HOME is set, the entry goes there and nothing is written under HOME.
    EXPECT_TRUE(path_exists(config / "autostart/quellmark.desktop"));
    EXPECT_FALSE(path_exists(entry()));
}

TEST_F(LinuxAutostart, FormerEntryGoesEitherWay) {
    home_.write(former(), "[Desktop Entry]\nExec=fernhollow\n");
    ASSERT_TRUE(set_autostart(false).ok());
    EXPECT_FALSE(path_exists(former()));
    EXPECT_FALSE(path_exists(entry()));

    home_.write(former(), "[Desktop Entry]\nExec=fernhollow\n");
    ASSERT_TRUE(set_autostart(true).ok());
    EXPECT_FALSE(path_exists(former()));
    EXPECT_TRUE(autostart_enabled());
}

TEST_F(LinuxAutostart, FailedWriteKeepsTheFormerEntry) {
    home_.write(former(), "[Desktop Entry]\nExec=fernhollow\n");
    // A folder at the entry's path makes the write fail. The error's first link names the entry,
    // and the former entry stays because it is removed only after a write succeeds.
    ASSERT_TRUE(create_dir_all(entry() / "blocker").ok());  // a folder where the entry belongs
    auto s = set_autostart(true);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().chain().front(), "writing " + path_display(entry()));
    EXPECT_TRUE(path_exists(former()));
}

TEST_F(LinuxAutostart, HiddenEntryReadsAsOff) {
    // Hidden=true makes an existing entry read as off. Switching off leaves it in place, and
    // switching on makes it read as on again.
    home_.write(entry(), "[Desktop Entry]\nExec=x\nHidden=true\n");
    EXPECT_FALSE(autostart_enabled());
    ASSERT_TRUE(set_autostart(false).ok());
    EXPECT_TRUE(path_exists(entry())) << "an entry switched off by the desktop stays";
    ASSERT_TRUE(set_autostart(true).ok());
    EXPECT_TRUE(autostart_enabled());
}

TEST_F(LinuxAutostart, LegacyEntryIsRewrittenAtStart) {
    rewrite_legacy_autostart();
    EXPECT_FALSE(path_exists(entry())) << "nothing to rewrite";

    home_.write(former(), "[Desktop Entry]\nExec=fernhollow\n");
    // With a former entry present, the rewrite writes the current entry and removes the former
    // one.
    rewrite_legacy_autostart();
    EXPECT_EQ(home_.read(entry()), expected_entry());
    EXPECT_FALSE(path_exists(former()));
}

}  // namespace
}  // namespace qm
