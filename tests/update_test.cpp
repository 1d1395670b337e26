/*
 * Checks that old_exe_path always yields a name ending in ".exe.old", whether or not the input
 * already ends in ".exe", and that remove_old_exe deletes an existing file and returns at once
 * when the file is absent.
 */
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"
#include "update.hpp"

namespace qm {
namespace {

TEST(OldExeCleanup, PathAndRemoval) {
    EXPECT_EQ(old_exe_path(path_from_utf8("C:/Tools/app.exe")), path_from_utf8("C:/Tools/app.exe.old"));
    EXPECT_EQ(old_exe_path(path_from_utf8("/opt/quellmark")), path_from_utf8("/opt/quellmark.exe.old"));

    test::TempDir dir;
    auto old = dir.write("app.exe.old", "stale");
    remove_old_exe(old, 20, 1);
    EXPECT_FALSE(path_exists(old));
    // Nothing there: ends at once.
    remove_old_exe(dir / "gone.exe.old", 20, 10000);
}

}  // namespace
}  // namespace qm
