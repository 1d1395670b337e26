#include <windows.h>

#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "core/windows/links.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A symbolic link at `link` to `target`: the system's own, or under Wine one of the host.
enum class LinkKind { none, windows, host };
LinkKind make_file_link(const fs::path& link, const fs::path& target) {
    switch (test::make_link(link, target)) {
    case test::LinkMade::Windows: return LinkKind::windows;
    case test::LinkMade::Host: return path_exists(link) ? LinkKind::host : LinkKind::none;
    case test::LinkMade::None: break;
    }
    return LinkKind::none;
}

// A file kept as a link into another folder stays a link: the whole new content goes to the
// link's target, and what is written to the target later still reads through the link.
TEST(WriteThroughLinks, WindowsWritesKeepTheLink) {
    test::TempDir tmp;
    const fs::path target = tmp.write("dotfiles/autoexec.cfg", "old");
    fs::create_directories(tmp / "cfg");
    const fs::path link = tmp / "cfg" / "autoexec.cfg";
    const LinkKind kind = make_file_link(link, target);
    if (kind == LinkKind::none) GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(write_file_atomic(link, "new"));
    EXPECT_EQ(read_file(target).value(), "new");
    ASSERT_TRUE(write_file_atomic(target, "again"));
    EXPECT_EQ(read_file(link).value(), "again");
    const fs::path copy_from = tmp.write("snapshot.cfg", "restored");
    ASSERT_TRUE(copy_file_atomic(copy_from, link));
    EXPECT_EQ(read_file(target).value(), "restored");
    if (kind != LinkKind::windows) return;  // the host's links show as plain files to Wine

    // A link that leads nowhere or to a folder: a clear error, and the link stays.
    fs::create_directories(tmp / "dotfiles" / "folder");
    const std::pair<fs::path, const char*> bad[] = {
        {tmp / "dotfiles" / "missing.cfg", "it is a link to something that does not exist"},
        {tmp / "dotfiles" / "folder", "it is a link to the folder "},
    };
    for (const auto& [to, says] : bad) {
        const fs::path l = tmp / "cfg" / "bad.cfg";
        (void)remove_file(l);
        RemoveDirectoryW(l.c_str());
        const bool dir = path_is_dir(to);
        ASSERT_TRUE(CreateSymbolicLinkW(l.c_str(), to.c_str(),
                                        (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
        Status s = write_file_atomic(l, "x");
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().display().find(says), std::string::npos) << s.error().display();
        EXPECT_TRUE(GetFileAttributesW(l.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
        EXPECT_FALSE(path_exists(tmp / "dotfiles" / "missing.cfg"));
        EXPECT_TRUE(fs::is_empty(tmp / "dotfiles" / "folder"));
    }
}

}  // namespace
}  // namespace qm
