// The depth check every reader of outside JSON runs before building anything.
#include <gtest/gtest.h>

#include "core/json_depth.hpp"

namespace qm {
namespace {

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
    EXPECT_TRUE(check_json_depth(nested(64)));
    EXPECT_EQ(check_json_depth(nested(65)).error().display(), "JSON nested deeper than 64 levels");
    EXPECT_EQ(check_json_depth("{\"a\":" + nested(64) + "}").error().display(), "JSON nested deeper than 64 levels");
    // Brackets in strings, escaped quotes included, are text.
    EXPECT_TRUE(check_json_depth("[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]"));
    EXPECT_FALSE(check_json_depth("[\"\\\\\"" + nested(64) + "]"));
    EXPECT_TRUE(check_json_depth(std::string(200, ']') + nested(60)));
}

}  // namespace
}  // namespace qm
