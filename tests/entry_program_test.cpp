#include <gtest/gtest.h>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

// The text modes print through the console layer and end without a window.
TEST(TextModes, ReleaseErrorGoesToStandardErrorWithStatus1) {
    test::TempDir home;
    auto r = test::run_program(test::program_path(), {"--release-keygen"},
                               {{"APPDATA", home.path().string()}, {"HOME", home.path().string()}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace qm
