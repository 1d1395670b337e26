#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fs.hpp"
#include "update/release.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// The signing key lives in the user's data folder whatever APPDATA or the working folder
// say, readable by its owner only.
TEST(LinuxReleaseKey, PrivateFileInTheDataFolder) {
    test::TempDir home;
    test::ScopedEnv home_env{"HOME", path_display(home.path())};
    test::ScopedEnv appdata{"APPDATA", path_display(home / "appdata")};
    test::ScopedEnv no_xdg{"XDG_DATA_HOME", std::nullopt};
    struct Case {
        std::optional<std::string> xdg;
        std::filesystem::path expected;
    } cases[] = {
        {std::nullopt, home / ".local/share/Quellmark-release/signing.key"},
        {path_display(home / "data"), home / "data/Quellmark-release/signing.key"},
        {std::string("relative/data"), home / ".local/share/Quellmark-release/signing.key"},
    };
    for (const Case& c : cases) {
        test::ScopedEnv xdg{"XDG_DATA_HOME", c.xdg};
        EXPECT_EQ(signing_key_path(), c.expected);
    }

    ReleaseEnv env = default_release_env();
    std::string out;
    env.print = [&out](std::string_view s) { out += s; };
    // A folder left open by an older version is narrowed too.
    ASSERT_TRUE(create_dir_all(env.key_path.parent_path()).ok());
    ASSERT_EQ(::chmod(env.key_path.parent_path().c_str(), 0755), 0);
    ASSERT_TRUE(release_keygen(env).ok());
    EXPECT_EQ(mode_of(env.key_path), 0600u);
    EXPECT_EQ(mode_of(env.key_path.parent_path()), 0700u);
    EXPECT_EQ(read_file(env.key_path).value().size(), 32u);
    // Nothing but the key is left in the folder.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(env.key_path.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_FALSE(path_exists(home / "appdata"));
}

TEST(LinuxReleaseKey, NoHomeNoKey) {
    test::ScopedEnv home{"HOME", std::nullopt};
    test::ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
    EXPECT_FALSE(signing_key_path().has_value());
    ReleaseEnv env = default_release_env();
    EXPECT_EQ(release_keygen(env).error().display(),
              "can't tell where to keep the signing key: the user's data folder is unknown");
}

}  // namespace
}  // namespace qm
