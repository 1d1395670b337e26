#include <gtest/gtest.h>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

// The text modes print through the console layer and end without a window.
TEST(TextModes, ReleaseOutputAndErrors) {
    test::TempDir home;
    std::map<std::string, std::optional<std::string>> env{{"APPDATA", home.path().string()}, {"HOME", home.path().string()}};
    auto made = test::run_program(test::program_path(), {"--release-keygen"}, env);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.out.rfind("Created signing key: ", 0), 0u) << made.out;
    EXPECT_EQ(made.err, "");

    // This build's release key is not the new one: publishing is refused.
    auto r = test::run_program(test::program_path(), {"--release-publish", "notes"}, env);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace qm
