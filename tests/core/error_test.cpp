/*
 * Tests the error chain and the file helpers that report through it. Contexts wrap an error
 * outermost first, and system errors carry their code. Atomic writes either replace a file whole
 * or leave it untouched. Folder creation tells apart a folder made, one already there, and one
 * that can't be made. Each file test works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

TEST(ErrorChain, DisplayAndContexts) {
    Status ok;
    // Adding context to a success changes nothing and leaves it ok.
    EXPECT_TRUE(add_context(ok, "never shown").ok());

    Error root("no account selected");
    EXPECT_EQ(root.display(), "no account selected");

    Result<int> r = Error("cause");
    // Each wrap goes in front, so the chain reads outermost first, joined by ": "; outer() gives
    // only the last wrap.
    r = add_path_context(add_context(std::move(r), "inner"), "writing {}", path_from_utf8("dir/config.toml"));
    EXPECT_EQ(r.error().display(), "writing " + path_display(path_from_utf8("dir/config.toml")) + ": inner: cause");
    EXPECT_EQ(r.error().outer(), "writing " + path_display(path_from_utf8("dir/config.toml")));
}

TEST(ErrorChain, OsErrorsCarryMessageAndCode) {
    test::TempDir dir;
    auto r = read_file(dir / "missing.txt");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is_not_found());
    const std::string text = r.error().display();
    // The message ends with the numeric system code in parentheses and doesn't start with a space,
    // so the text before the code is not empty.
    const std::string suffix = " (os error " + std::to_string(*r.error().os_code()) + ")";
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    EXPECT_NE(text[0], ' ');
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporaryFiles) {
    test::TempDir dir;
    auto p = dir / "config.toml";
    ASSERT_TRUE(write_file_atomic(p, "first").ok());
    ASSERT_TRUE(write_file_atomic(p, std::string(100000, 'x')).ok());
    EXPECT_EQ(*read_file(p), std::string(100000, 'x'));
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // One entry means only the target is left: no temporary file survives either write.
    EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FailureKeepsTheOldFile) {
    test::TempDir dir;
    auto p = dir / "keep.txt";
    ASSERT_TRUE(write_file_atomic(p, "old").ok());
    // A folder of that name can't be replaced by a file: the write fails, nothing else changes.
    auto folder = dir / "sub";
    std::filesystem::create_directories(folder / "inner");
    Status s = write_file_atomic(folder, "new");
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(path_is_dir(folder / "inner"));
    EXPECT_EQ(*read_file(p), "old");
    // And into a folder that does not exist.
    EXPECT_FALSE(write_file_atomic(dir / "nope" / "x.txt", "x").ok());
}

TEST(Folders, ExclusiveCreation) {
    test::TempDir dir;
    // true when the folder is made, false when it was already there, and an error when its parent
    // is missing.
    EXPECT_TRUE(*create_dir_exclusive(dir / "a"));
    EXPECT_FALSE(*create_dir_exclusive(dir / "a"));
    EXPECT_FALSE(create_dir_exclusive(dir / "missing" / "a").ok());
    ASSERT_TRUE(create_dir_all(dir / "x" / "y" / "z").ok());
    EXPECT_TRUE(path_is_dir(dir / "x" / "y" / "z"));
    ASSERT_TRUE(remove_dir_all(dir / "x").ok());
    EXPECT_FALSE(path_exists(dir / "x"));
}

TEST(Paths, NonAsciiNamesRoundTrip) {
    test::TempDir dir;
    auto p = dir.path() / path_from_utf8("Ünïcødé 名前.txt");
    ASSERT_TRUE(write_file_atomic(p, "ok").ok());
    EXPECT_EQ(*read_file(p), "ok");
    EXPECT_NE(path_display(p).find("Ünïcødé 名前.txt"), std::string::npos);
}

}  // namespace
}  // namespace qm
