#include <gtest/gtest.h>

#include "support/run_program.hpp"

namespace qm {
namespace {

TEST(WindowMode, RunnerFailurePrintsErrorAndExits1) {
    auto r = test::run_program(test::program_path(), {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace qm
