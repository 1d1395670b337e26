/*
 * Checks select_mode against a table of command lines, each starting with the program name.
 * "--diagnose" is matched case-sensitively in any position and clears the minimized flag. A
 * release switch selects its mode only as the second element and then wins over "--diagnose",
 * while any element beginning "--release-" attaches the console. For publish, the third element is
 * the notes whatever it says, and the base URL is the element after the first "--base-url", if
 * there is one.
 */
#include <gtest/gtest.h>

#include "entry.hpp"

namespace qm {
namespace {

// One expected ModeChoice per row, field for field, in the order the loop compares them.
struct ModeCase {
    std::vector<std::string> args;
    Mode mode;
    bool attach;
    std::string notes;
    std::optional<std::string> base_url;
    bool minimized;
};

TEST(ModeSelection, Table) {
    const std::vector<ModeCase> cases = {
        {{"q"}, Mode::Window, false, "", std::nullopt, false},
        {{"q", "--minimized"}, Mode::Window, false, "", std::nullopt, true},
        {{"q", "--diagnose", "--minimized"}, Mode::Diagnose, true, "", std::nullopt, false},
        {{"q", "--minimized", "--diagnose"}, Mode::Diagnose, true, "", std::nullopt, false},
        {{"q", "--Diagnose"}, Mode::Window, false, "", std::nullopt, false},
        // A release switch counts only as the second element, but any "--release-" element attaches.
        {{"q", "--diagnose", "--release-keygen"}, Mode::Diagnose, true, "", std::nullopt, false},
        {{"q", "--minimized", "--release-keygen"}, Mode::Window, true, "", std::nullopt, true},
        {{"q", "--release-other"}, Mode::Window, true, "", std::nullopt, false},
        {{"q", "--release-"}, Mode::Window, true, "", std::nullopt, false},
        {{"q", "--release"}, Mode::Window, false, "", std::nullopt, false},
        {{"q", "--release-keygen", "--diagnose"}, Mode::ReleaseKeygen, true, "", std::nullopt, false},
        {{"q", "--release-publish"}, Mode::ReleasePublish, true, "", std::nullopt, false},
        {{"q", "--release-publish", "notes here"}, Mode::ReleasePublish, true, "notes here", std::nullopt, false},
        {{"q", "--release-publish", "--base-url", "https://x"}, Mode::ReleasePublish, true, "--base-url", "https://x", false},
        {{"q", "--release-publish", "n", "--base-url"}, Mode::ReleasePublish, true, "n", std::nullopt, false},
        {{"q", "--release-publish", "n", "--base-url", "a", "--base-url", "b"}, Mode::ReleasePublish, true, "n", "a", false},
        {{"q", "--release-publish", "--minimized"}, Mode::ReleasePublish, true, "--minimized", std::nullopt, false},
    };
    for (const ModeCase& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        // Labels each failure with the row's arguments, since every row runs in this one test.
        SCOPED_TRACE(label);
        ModeChoice got = select_mode(c.args);
        EXPECT_EQ(got.mode, c.mode);
        EXPECT_EQ(got.attach_console, c.attach);
        EXPECT_EQ(got.notes, c.notes);
        EXPECT_EQ(got.base_url, c.base_url);
        EXPECT_EQ(got.start_minimized, c.minimized);
    }
}

}  // namespace
}  // namespace qm
