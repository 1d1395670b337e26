/*
 * Tests the report text in isolation. The vibrance lines are driven through the scripted NVIDIA
 * interface; the debug forms are checked for text, ids, paths and the foreground; the crosshair
 * style names and the crosshair line are checked too. SetUp and TearDown reset the one
 * process-wide scripted driver, so displays and statuses set by one test never reach the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnose.hpp"
#include "fakes/fake_nvapi.hpp"

namespace qm {
namespace {

using test::fake_display;
using test::fake_nvapi;

class DiagnoseVibrance : public ::testing::Test {
protected:
    void SetUp() override { fake_nvapi() = test::FakeNvapi{}; }
    void TearDown() override { fake_nvapi() = test::FakeNvapi{}; }
    // Opens the backend anew on each call, so changes made to fake_nvapi() between calls are seen
    // by the next report.
    static std::string lines() { return vibrance_report_lines(open_nvapi_with(&test::fake_nvapi_query_interface)); }
};

// The percentage is not the raw value's linear place in its range: raw 0 in 0..=63 would read 50%,
// and 32 reads 75%. A range holding a single value, 7..=7, reports 50%.
TEST_F(DiagnoseVibrance, OneLinePerDisplay) {
    fake_nvapi().displays = {fake_display("\\\\.\\DISPLAY1", 32, 0, 63), fake_display("\\\\.\\DISPLAY2", 7, 7, 7),
                             fake_display("DP-3", -20, -40, 0)};
    EXPECT_EQ(lines(),
              "Vibrance backend: NVIDIA\n"
              "  \\\\.\\DISPLAY1  75% (raw 32 in 0..=63)\n"
              "  \\\\.\\DISPLAY2  50% (raw 7 in 7..=7)\n"
              "  DP-3  75% (raw -20 in -40..=0)\n");
}

// No displays leaves only the header. One failing GetDVCInfo turns the whole report into an
// "unavailable" line carrying the status. A failing Initialize is reported even while that display
// still fails, so it is checked first. An Error passed in directly gives the same line form.
TEST_F(DiagnoseVibrance, NoDisplaysAndFailures) {
    EXPECT_EQ(lines(), "Vibrance backend: NVIDIA\n");

    fake_nvapi().displays = {fake_display("A", 0, 0, 63)};
    fake_nvapi().displays[0].dvc_status = -4;
    EXPECT_EQ(lines(), "Vibrance backend unavailable: NvAPI_GetDVCInfo failed (-4)\n");

    fake_nvapi().initialize_status = -1;
    EXPECT_EQ(lines(), "Vibrance backend unavailable: NvAPI_Initialize failed (-1)\n");
    EXPECT_EQ(vibrance_report_lines(Error("nvapi64.dll not found (no NVIDIA driver installed)")),
              "Vibrance backend unavailable: nvapi64.dll not found (no NVIDIA driver installed)\n");
}

TEST_F(DiagnoseVibrance, ControlCharactersInNamesCannotForgeLines) {
    fake_nvapi().displays = {fake_display("A\nSteam: C:\\x\x1b[2J", 0, 0, 63)};
    EXPECT_EQ(lines(), "Vibrance backend: NVIDIA\n  A\\u{a}Steam: C:\\x\\u{1b}[2J  50% (raw 0 in 0..=63)\n");
}

TEST(DiagnoseForms, DebugForms) {
    EXPECT_EQ(debug_text("C:\\Program Files (x86)\\Steam"), "\"C:\\\\Program Files (x86)\\\\Steam\"");
    EXPECT_EQ(debug_text("a\"b\nc\td\re\x01\x7f" "f\xc2\x85g"), "\"a\\\"b\\nc\\td\\re\\u{1}\\u{7f}f\\u{85}g\"");
    EXPECT_EQ(debug_text(std::string("\0", 1)), "\"\\0\"");
    EXPECT_EQ(debug_text("Jürgen's ✓"), "\"Jürgen's ✓\"");
    EXPECT_EQ(debug_optional_id(std::nullopt), "None");
    EXPECT_EQ(debug_optional_id(4294967295u), "Some(4294967295)");
    EXPECT_EQ(debug_optional_path(std::nullopt), "None");
    EXPECT_EQ(debug_optional_path(path_from_utf8("/home/ü/cfg")), "Some(\"/home/ü/cfg\")");
    EXPECT_EQ(debug_optional_foreground(std::nullopt), "None");
    EXPECT_EQ(debug_optional_foreground(Foreground{"cs2.exe", "\\\\.\\DISPLAY1"}),
              "Some(Foreground { exe: \"cs2.exe\", monitor: \"\\\\\\\\.\\\\DISPLAY1\" })");
}

// Ids 0 through 9 have names; the ids tested above that, 10 and 255, give "Unknown".
TEST(DiagnoseForms, StyleNames) {
    EXPECT_EQ(crosshair_style_name(0), "Dynamic cross");
    EXPECT_EQ(crosshair_style_name(4), "Static cross");
    EXPECT_EQ(crosshair_style_name(5), "Static cross (shot feedback)");
    EXPECT_EQ(crosshair_style_name(9), "Static quad");
    EXPECT_EQ(crosshair_style_name(10), "Unknown");
    EXPECT_EQ(crosshair_style_name(255), "Unknown");
}

TEST(DiagnoseForms, CrosshairLine) {
    Crosshair c;
    c.style = 10;
    c.gap = -3;
    c.length = 255;
    c.thickness = 0;
    EXPECT_EQ(crosshair_report_text("CSGO-abc", c), "Crosshair: CSGO-abc (Unknown, length 255, gap -3, thickness 0)");
    // A default Crosshair is style 4, length 7, gap 4 and thickness 1.
    EXPECT_EQ(crosshair_report_text("CS", Crosshair{}), "Crosshair: CS (Static cross, length 7, gap 4, thickness 1)");
}

}  // namespace
}  // namespace qm
