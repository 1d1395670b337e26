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

// The disk fills in the middle of a restore: every file of the account keeps its bytes or
// holds the snapshot's whole, and the error names the files already restored.
TEST_F(SnapshotStoreTest, ARestoreCutShortLeavesEveryFileWholeOldOrNew) {
    const std::string big(44 * 1024, 'c');
    const std::map<std::string, std::string> snap{{"a.cfg", "bind a new"},
                                                  {"cs2_user_convars_0_slot0.vcfg", big},
                                                  {"sub/b.cfg", "bind b new"},
                                                  {"z.cfg", "bind z new"}};
    for (const auto& [name, bytes] : snap) put(2, name, bytes);
    auto s = make(alice, "big", false);
    const std::map<std::string, std::string> old{{"a.cfg", "bind a old"},
                                                 {"cs2_user_convars_0_slot0.vcfg", std::string(56, 'o')},
                                                 {"sub/b.cfg", "bind b old"}};
    for (const auto& [name, bytes] : old) put(3, name, bytes);

    Result<uint64_t> r = Error("not run");
    {
        FileSizeLimit limit(8 * 1024);
        ASSERT_TRUE(limit.ok());
        r = restore_snapshot(steam, game, s, bob, no_game, clock);
    }
    ASSERT_FALSE(r);
    const std::string shown = r.error().display();
    const fs::path big_source = s.path / "files" / "local" / "cfg" / "cs2_user_convars_0_slot0.vcfg";
    EXPECT_NE(shown.find("copying " + path_display(big_source) + ": "), std::string::npos) << shown;
    std::vector<std::string> restored;
    for (const auto& [name, bytes] : snap) {
        std::string now_there = read(cfg(3) / name);
        auto was = old.find(name);
        if (now_there == bytes) {
            restored.push_back("local/cfg/" + name);
        } else {
            EXPECT_EQ(now_there, was == old.end() ? "<missing>" : was->second) << name << " was written partly";
        }
    }
    EXPECT_EQ(read(cfg(3) / "cs2_user_convars_0_slot0.vcfg"), std::string(56, 'o'));
    // The error's list of restored files is exactly the files that now hold the snapshot's bytes.
    const std::string& outer = r.error().outer();
    if (restored.empty()) {
        EXPECT_EQ(outer, "nothing was restored");
    } else {
        EXPECT_EQ(outer.rfind(fmt::format("restored {} file", restored.size()), 0), 0u) << outer;
        for (const auto& name : restored) EXPECT_NE(outer.find(name), std::string::npos) << outer;
    }
    // No temporary file is left beside the account's files.
    for (auto& e : fs::recursive_directory_iterator(cfg(3)))
        EXPECT_FALSE(is_atomic_temp_name(path_display(e.path().filename()))) << e.path();
}

}  // namespace
}  // namespace qm
