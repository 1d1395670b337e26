#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "core/handle.hpp"
#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

// A file another program holds open without letting it be deleted (an editor, a scanner) can't
// be replaced: the restore stops there, puts back the files it replaced before, and goes
// through once the file is let go.
TEST_F(SnapshotStoreTest, AFileHeldOpenStopsTheRestoreAndEveryFileIsPutBack) {
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) put(2, fmt::format("f{}.cfg", i), fmt::format("snap {}", i));
    auto snap = make(alice, "forty", false);
    tick();
    for (int i = 0; i < kFiles; ++i) put(3, fmt::format("f{}.cfg", i), fmt::format("bob {}", i));
    const fs::path held_path = cfg(3) / "f21.cfg";
    UniqueFile held(CreateFileW(held_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);

    auto r = restore_snapshot(steam, game, snap, bob, no_game, clock);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().outer().starts_with("nothing was restored")) << r.error().display();
    EXPECT_EQ(r.error().chain().at(1), "writing " + path_display(held_path));
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(read(cfg(3) / fmt::format("f{}.cfg", i)), fmt::format("bob {}", i)) << i;
    test::expect_no_temp_files(cfg(3));

    held.reset();
    r = restore_snapshot(steam, game, snap, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(read(cfg(3) / fmt::format("f{}.cfg", i)), fmt::format("snap {}", i)) << i;
    test::expect_no_temp_files(cfg(3));
}

// Ten thousand files restore over an account that holds them, its safety snapshot taken
// meanwhile: the batches keep only a few files open at once (under Wine each open file holds
// a descriptor of the host, and ten thousand at a time ran out).
TEST_F(SnapshotStoreTest, ARestoreOverTenThousandFilesGoesThrough) {
    constexpr int kFiles = 10'000;
    auto name = [](int i) { return fmt::format("set{}/f{}.cfg", i % 30, i); };
    // The snapshot's folder and bob's, written as plainly as can be: each file under Wine
    // costs milliseconds.
    const fs::path snapshot = backups() / "20250301-140512-many";
    const SnapshotMeta meta{"many", "cs2", 2, "Persona (login)", now, kFiles, false};
    for (const fs::path& dir : {snapshot / "files" / "local" / "cfg", cfg(3)}) {
        for (int i = 0; i < 30; ++i) fs::create_directories(dir / fmt::format("set{}", i));
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(dir / name(i), std::ios::binary) << (dir == cfg(3) ? "bob " : "snap ") << i;
    }
    ASSERT_TRUE(write_snapshot_meta(snapshot, meta));
    const auto snap = find_snapshot("cs2", "20250301-140512-many");
    ASSERT_TRUE(snap);
    tick();
    auto r = restore_snapshot(steam, game, *snap, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->count, static_cast<uint64_t>(kFiles));
    for (int i = 0; i < kFiles; i += 997) EXPECT_EQ(read(cfg(3) / name(i)), fmt::format("snap {}", i)) << i;
    // The safety snapshot holds bob's files.
    EXPECT_EQ(read(list_snapshots("cs2").front().path / "files" / "local" / "cfg" / name(9'999)), "bob 9999");
}

}  // namespace
}  // namespace qm
