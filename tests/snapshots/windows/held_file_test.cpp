#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/handle.hpp"
#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;

// A file the restore can't replace, because the game or an editor holds it open without
// letting others replace it, or because it is read-only: the restore names that file and says
// why in place of the system's "Access is denied", and the file keeps its bytes.
TEST_F(SnapshotStoreTest, ARestoreSaysWhyAFileCouldNotBeReplaced) {
    put(2, "a.cfg", "snap a");
    auto s = make(alice, "s", false);
    const std::filesystem::path file = cfg(3) / "a.cfg";
    std::optional<UniqueFile> holder;
    const struct {
        const char* name;
        std::function<void()> block;
        std::string says;
    } cases[] = {
        {"held open",
         [&] {
             holder.emplace(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
             ASSERT_TRUE(*holder);
         },
         "it is in use by another program"},
        {"read-only", [&] { ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY)); }, "it is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tick();
        put(3, "a.cfg", "bob a");
        c.block();
        auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
        ASSERT_FALSE(r);
        const std::vector<std::string>& chain = r.error().chain();
        EXPECT_NE(std::find(chain.begin(), chain.end(), "writing " + path_display(file)), chain.end())
            << r.error().display();
        EXPECT_EQ(r.error().root(), c.says);
        EXPECT_EQ(read(file), "bob a");
        // Nothing of the restore's own stays beside the file, even while it is still held.
        test::expect_no_temp_files(cfg(3));
        holder.reset();
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

}  // namespace
}  // namespace qm
