/*
 * Checks is_error_line on activity lines: in these cases only "ERROR" in capitals or "failed" in
 * lower case after the time marks a line red, while "Failed" and "error" do not.
 */
#include "settings/misc_page.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(MiscPage, ActivityLinesOfFailures) {
    struct Case {
        const char* line;
        bool red;
    };
    for (Case c : {Case{"12:00:00  ERROR writing x", true}, Case{"12:00:00  copy failed", true},
                   Case{"12:00:00  Failed to start", false}, Case{"12:00:00  error lower", false},
                   Case{"12:00:00  Binds saved.", false}})
        EXPECT_EQ(is_error_line(c.line), c.red) << c.line;
}

}  // namespace
}  // namespace qm
