#include <windows.h>

#include <gtest/gtest.h>

#include "core/handle.hpp"
#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;

// The game, or an editor, holds a file open without letting others replace it: the restore
// names that file and says why, in place of the system's "Access is denied", and the file
// keeps its bytes.
TEST_F(SnapshotStoreTest, ARestoreOverAFileHeldOpenSaysItIsInUse) {
    put(2, "a.cfg", "snap a");
    auto s = make(alice, "s", false);
    tick();
    put(3, "a.cfg", "bob a");
    const std::filesystem::path held = cfg(3) / "a.cfg";
    const UniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_FALSE(r);
    const std::vector<std::string>& chain = r.error().chain();
    EXPECT_NE(std::find(chain.begin(), chain.end(), "writing " + path_display(held)), chain.end()) << r.error().display();
    EXPECT_EQ(r.error().root(), "it is in use by another program");
    EXPECT_EQ(read(held), "bob a");
}

}  // namespace
}  // namespace qm
