#include <windows.h>

#include <gtest/gtest.h>

#include "core/dir_list.hpp"
#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

// Wine's CreateSymbolicLinkW reports success without making anything: look for the link.
bool make_link(const fs::path& link, const fs::path& target, bool dir) {
    DWORD flags = (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0 && path_exists(link);
}

// Symbolic links count as links from the listing itself (name-surrogate reparse points),
// and only those to files inside the cfg folder are followed.
TEST_F(SnapshotStoreTest, WindowsLinksInTheCfgFolderStayInside) {
    put(2, "real.cfg", "real");
    auto secret = tmp.write("outside/secret.cfg", "secret");
    if (!make_link(cfg(2) / "alias.cfg", cfg(2) / "real.cfg", false)) GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(make_link(cfg(2) / "escape.cfg", secret, false));
    ASSERT_TRUE(make_link(cfg(2) / "outdir", tmp / "outside", true));
    auto listing = dirs::list_dir(cfg(2));
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 4u);
    for (auto& e : *listing)
        EXPECT_EQ(e.kind == dirs::EntryKind::link, e.name != fs::path("real.cfg")) << path_display(e.name);
    auto s = make(alice, "links", false);
    fs::path files = s.path / "files" / "local" / "cfg";
    EXPECT_EQ(read(files / "real.cfg"), "real");
    EXPECT_EQ(s.meta.files, 2u);
    EXPECT_EQ(read(files / "alias.cfg"), "real");
    EXPECT_FALSE(path_exists(files / "escape.cfg"));
    EXPECT_FALSE(path_exists(files / "outdir"));
    auto up = collect_account_config_files(steam, game, 2);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->size(), 1u);
}

}  // namespace
}  // namespace qm
