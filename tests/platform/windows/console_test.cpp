#include <gtest/gtest.h>

#include "platform/console.hpp"

namespace qm {
namespace {

// Windows keeps the command line for the process: argc and argv are not needed.
TEST(CommandLine, StartsWithTheProgram) {
    std::vector<std::string> args = command_line_args(0, nullptr);
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("quellmark_tests"), std::string::npos) << args[0];
}

}  // namespace
}  // namespace qm
