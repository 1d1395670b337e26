#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

// Writes past `bytes` fail with EFBIG, as on a full disk, while the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{bytes, old_.rlim_max};
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    sighandler_t old_handler_{};
    bool ok_ = false;
};

// What `write` gives while writes past 8 KB fail.
template <class Write>
auto with_8k_of_space(Write write) -> decltype(write()) {
    FileSizeLimit limit(8 * 1024);
    if (!limit.ok()) return Error("the file size limit could not be set");
    return write();
}

// The disk fills in the middle of a restore: every file is written beside its own before any
// replaces one, so the account keeps every byte it had, no temporary file stays, and the error
// names the account's file that could not be written.
TEST_F(SnapshotStoreTest, ARestoreThatRunsOutOfSpaceChangesNothing) {
    const std::string big(44 * 1024, 'c');
    const std::map<std::string, std::string> snap{{"a.cfg", "bind a new"},
                                                  {"cs2_user_convars_0_slot0.vcfg", big},
                                                  {"sub/b.cfg", "bind b new"},
                                                  {"z.cfg", "bind z new"},
                                                  {"new/c.cfg", "bind c new"}};
    for (const auto& [name, bytes] : snap) put(2, name, bytes);
    auto s = make(alice, "big", false);
    const std::map<std::string, std::string> old{{"a.cfg", "bind a old"},
                                                 {"cs2_user_convars_0_slot0.vcfg", std::string(56, 'o')},
                                                 {"sub/b.cfg", "bind b old"}};
    for (const auto& [name, bytes] : old) put(3, name, bytes);

    auto r = with_8k_of_space([&] { return restore_snapshot(steam, game, s, bob, no_game, clock); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outer(), "nothing was restored");
    EXPECT_EQ(r.error().chain().at(1), "writing " + path_display(cfg(3) / "cs2_user_convars_0_slot0.vcfg"));
    for (const auto& [name, bytes] : snap) {
        auto was = old.find(name);
        EXPECT_EQ(read(cfg(3) / name), was == old.end() ? "<missing>" : was->second) << name;
    }
    // Nor does a folder the restore made for its files stay behind.
    EXPECT_FALSE(path_exists(cfg(3) / "new"));
    // No temporary file is left beside the account's files.
    test::expect_no_temp_files(cfg(3));
}

// The same while a folder the account lacks is filled beside it: the error names the account's
// file, not the snapshot's copy it was read from.
TEST_F(SnapshotStoreTest, ARestoreThatRunsOutOfSpaceInANewFolderNamesTheAccountsFile) {
    put(2, "a.cfg", "bind a new");
    put(2, "new/big.cfg", std::string(44 * 1024, 'c'));
    auto s = make(alice, "big", false);
    put(3, "a.cfg", "bind a old");

    auto r = with_8k_of_space([&] { return restore_snapshot(steam, game, s, bob, no_game, clock); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outer(), "nothing was restored");
    EXPECT_EQ(r.error().chain().at(1), "writing " + path_display(cfg(3) / "new" / "big.cfg"));
    EXPECT_EQ(read(cfg(3) / "a.cfg"), "bind a old");
    EXPECT_FALSE(path_exists(cfg(3) / "new"));
    test::expect_no_temp_files(account_dir(3));
}

}  // namespace
}  // namespace qm
