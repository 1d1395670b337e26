/*
 * Tests the NVIDIA vibrance backend against a fake NvAPI whose query function records every call.
 * Opening through open_nvapi_with resolves each needed function, initialises, and enumerates
 * displays by index. The tests then check read_levels, set_level and refresh_displays through
 * those recorded calls. The pure conversions percent_to_level and level_to_percent are checked on
 * their own, including reversed, empty and full 32-bit ranges. On non-Windows builds the real
 * loader is checked to report that the driver is absent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "fakes/fake_nvapi.hpp"
#include "watcher/vibrance.hpp"
#include "watcher/watcher.hpp"

namespace qm {
namespace {

using test::fake_nvapi;
using test::fake_display;
using test::FakeNvDisplay;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

class NvapiBackendTest : public ::testing::Test {
protected:
    // The fake is a process-wide object, so it is reset before and after each test; otherwise
    // displays, failure settings or recorded calls would leak between tests.
    void SetUp() override { fake_nvapi() = test::FakeNvapi{}; }
    void TearDown() override { fake_nvapi() = test::FakeNvapi{}; }

    // On failure this only records a test failure and does not return early. On success it clears
    // the recorded calls, so later expectations see only what happens after the open.
    NvapiBackend open_ok() {
        auto r = open_nvapi_with(&test::fake_nvapi_query_interface);
        if (!r) ADD_FAILURE() << r.error().display();
        fake_nvapi().calls.clear();
        return std::move(r).value();
    }
    std::string open_error() {
        auto r = open_nvapi_with(&test::fake_nvapi_query_interface);
        // The "<opened>" text makes a successful open show up as a readable mismatch against the
        // expected error message.
        return r ? "<opened>" : r.error().display();
    }
};

TEST_F(NvapiBackendTest, OpenInitialisesResolvesAndListsDisplays) {
    fake_nvapi().displays = {fake_display("\\\\.\\DISPLAY1", 32), fake_display("\\\\.\\DISPLAY2", -3, -10, 10)};
    auto r = open_nvapi_with(&test::fake_nvapi_query_interface);
    ASSERT_TRUE(r) << r.error().display();
    // The expected order is: ask for Initialize, call it, resolve the other four functions, then
    // enumerate by index, reading the name after each handle. With two displays, enumeration at
    // index 2 reports the end and the sequence stops there.
    EXPECT_THAT(fake_nvapi().calls,
                ElementsAre("Query(0150E828)", "Initialize", "Query(9ABDD40D)", "Query(22A78B05)", "Query(4085DE45)",
                            "Query(172409B4)", "Enum(0)", "Name(0)", "Enum(1)", "Name(1)", "Enum(2)"));
    EXPECT_EQ(r->name(), "NVIDIA");
    EXPECT_EQ(nvapi_backend_name(), "NVIDIA");

    auto levels = r->read_levels();
    ASSERT_TRUE(levels) << levels.error().display();
    // A display given only a level gets the range 0..63, as the first entry shows; the second
    // keeps its explicit -10..10.
    EXPECT_THAT(*levels, ElementsAre(DisplayLevel{"\\\\.\\DISPLAY1", 32, 0, 63}, DisplayLevel{"\\\\.\\DISPLAY2", -3, -10, 10}));
}

TEST_F(NvapiBackendTest, OpenFailures) {
    struct Case {
        std::uint32_t missing;
        nvapi::NvStatus init_status;
        std::string error;
        std::string last_call;
    };
    // Each case either hides one function id from the query or makes Initialize return a non-zero
    // status; last_call is the final call recorded before the open gives up.
    const std::vector<Case> cases = {
        {nvapi::kInitializeId, 0, "NvAPI function Initialize not available", "Query(0150E828)"},
        {0, -3, "NvAPI_Initialize failed (-3)", "Initialize"},
        {nvapi::kEnumNvidiaDisplayHandleId, 0, "NvAPI function EnumNvidiaDisplayHandle not available", "Query(9ABDD40D)"},
        {nvapi::kGetAssociatedNvidiaDisplayNameId, 0, "NvAPI function GetAssociatedNvidiaDisplayName not available",
         "Query(22A78B05)"},
        {nvapi::kGetDvcInfoId, 0, "NvAPI function GetDVCInfo not available", "Query(4085DE45)"},
        {nvapi::kSetDvcLevelId, 0, "NvAPI function SetDVCLevel not available", "Query(172409B4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The fixture resets the fake only per test, so each case must reset it itself to undo the
        // previous case's missing id and status.
        fake_nvapi() = test::FakeNvapi{};
        fake_nvapi().displays = {fake_display("A")};
        if (c.missing) fake_nvapi().missing_ids = {c.missing};
        fake_nvapi().initialize_status = c.init_status;
        EXPECT_EQ(open_error(), c.error);
        // Nothing is asked or called after the first failure.
        EXPECT_EQ(fake_nvapi().calls.back(), c.last_call);
    }
}

TEST_F(NvapiBackendTest, EnumerationSkipsUnnamedDisplaysAndStopsAtErrors) {
    FakeNvDisplay unreadable = fake_display("B");
    // A failing name read drops that display from the list without failing the open, so A and C
    // remain at positions 0 and 1.
    unreadable.name_status = -1;
    fake_nvapi().displays = {fake_display("A"), unreadable, fake_display("C")};
    NvapiBackend b = open_ok();
    ASSERT_EQ(b.displays().size(), 2u);
    EXPECT_EQ(b.displays()[0].name, "A");
    EXPECT_EQ(b.displays()[1].name, "C");

    // A failure part-way keeps what was found before it; at open it fails the open.
    fake_nvapi().enum_fail_index = 2;
    fake_nvapi().enum_fail_status = -101;
    Status s = b.refresh_displays();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "NvAPI_EnumNvidiaDisplayHandle failed (-101)");
    ASSERT_EQ(b.displays().size(), 1u);
    EXPECT_EQ(b.displays()[0].name, "A");
    // The same fake state now fails a fresh open outright, because enumeration happens during the
    // open.
    EXPECT_EQ(open_error(), "NvAPI_EnumNvidiaDisplayHandle failed (-101)");
}

TEST_F(NvapiBackendTest, DisplayNamesFromTheBuffer) {
    fake_nvapi().displays = {
        fake_display(std::string("ok\0junk", 7)),
        fake_display("bad\xff\xc3(utf8"),
        fake_display(std::string(64, 'x')),        // no terminating zero
        fake_display(std::string(63, 'y')),        // longest name that fits
        fake_display("\xe6\x98\xbe\xe7\xa4\xba"),  // multibyte UTF-8 kept as is
    };
    NvapiBackend b = open_ok();
    std::vector<std::string> names;
    for (const NvDisplay& d : b.displays()) names.push_back(d.name);
    // Names are cut at the first zero byte. The two invalid bytes are each replaced by the same
    // three-byte sequence. A 64-byte buffer with no zero gives an empty name rather than a
    // truncated one, and 63 bytes plus the terminator still fit.
    EXPECT_THAT(names, ElementsAre("ok", "bad\xef\xbf\xbd\xef\xbf\xbd(utf8", "", std::string(63, 'y'), "\xe6\x98\xbe\xe7\xa4\xba"));
}

TEST_F(NvapiBackendTest, NoDisplays) {
    // With no displays, read_levels succeeds with an empty list, and set_level fails on the name
    // lookup before any driver call is made.
    NvapiBackend b = open_ok();
    auto levels = b.read_levels();
    ASSERT_TRUE(levels);
    EXPECT_THAT(*levels, IsEmpty());
    Status s = b.set_level("\\\\.\\DISPLAY1", 80);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "\\\\.\\DISPLAY1 is not driven by the NVIDIA GPU");
    EXPECT_THAT(fake_nvapi().calls, IsEmpty());
}

TEST_F(NvapiBackendTest, ReadLevelsFailsWhole) {
    FakeNvDisplay broken = fake_display("B");
    broken.dvc_status = -4;
    fake_nvapi().displays = {fake_display("A"), broken, fake_display("C")};
    NvapiBackend b = open_ok();
    auto levels = b.read_levels();
    ASSERT_FALSE(levels);
    EXPECT_EQ(levels.error().display(), "NvAPI_GetDVCInfo failed (-4)");
    // The read stops at the first failing display: C is never queried, and the whole result is the
    // error rather than a partial list.
    EXPECT_THAT(fake_nvapi().calls, ElementsAre("GetDVCInfo(0)", "GetDVCInfo(1)"));
}

TEST_F(NvapiBackendTest, SetLevel) {
    fake_nvapi().displays = {fake_display("\\\\.\\DISPLAY1", 0), fake_display("\\\\.\\DISPLAY2", 5, -10, 10)};
    NvapiBackend b = open_ok();

    // Names match ignoring ASCII case; the level is worked out from the display's own range.
    ASSERT_TRUE(b.set_level("\\\\.\\display2", 100));
    // set_level first reads the display's current DVC info, then writes only when the target
    // differs. Here 100% of -10..10 is the maximum, 10, against a current level of 5.
    EXPECT_THAT(fake_nvapi().calls, ElementsAre("GetDVCInfo(1)", "SetDVCLevel(1, 10)"));
    fake_nvapi().calls.clear();

    // The same level again: one read, no write.
    ASSERT_TRUE(b.set_level("\\\\.\\DISPLAY2", 100));
    // 200% is treated as 100%, giving 10 again, which already equals the current level; so both
    // calls only read.
    ASSERT_TRUE(b.set_level("\\\\.\\DISPLAY2", 200));
    EXPECT_THAT(fake_nvapi().calls, ElementsAre("GetDVCInfo(1)", "GetDVCInfo(1)"));
    fake_nvapi().calls.clear();

    ASSERT_TRUE(b.set_level("\\\\.\\DISPLAY1", 75));
    ASSERT_TRUE(b.set_level("\\\\.\\DISPLAY1", 10));
    // 75% of 0..63 is 31.5, which rounds away from zero to 32. 10% is below 50%, so it maps to the
    // minimum, 0.
    EXPECT_THAT(fake_nvapi().calls, ElementsAre("GetDVCInfo(0)", "SetDVCLevel(0, 32)", "GetDVCInfo(0)", "SetDVCLevel(0, 0)"));

    // Only ASCII letters fold.
    Status s = b.set_level("\\\\.\\DİSPLAY1", 75);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "\\\\.\\DİSPLAY1 is not driven by the NVIDIA GPU");

    // Display 0 is at 0 and 100% asks for 63, so the write is attempted, and its failing status
    // becomes the error.
    fake_nvapi().displays[0].set_status = -6;
    s = b.set_level("\\\\.\\DISPLAY1", 100);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "NvAPI_SetDVCLevel failed (-6)");
    // With the read failing too, set_level stops before the write and reports the read's status.
    fake_nvapi().displays[0].dvc_status = -4;
    s = b.set_level("\\\\.\\DISPLAY1", 100);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "NvAPI_GetDVCInfo failed (-4)");
}

TEST_F(NvapiBackendTest, BoxedBehindTheInterface) {
    fake_nvapi().displays = {fake_display("A", 63)};
    std::unique_ptr<VibranceBackend> b = std::make_unique<NvapiBackend>(open_ok());
    EXPECT_EQ(b->name(), "NVIDIA");
    // "a" matches "A" by ASCII case folding. 50% of 0..63 is 0, which differs from the current 63,
    // so one read and one write happen; read_levels then adds a third call.
    ASSERT_TRUE(b->set_level("a", 50));
    auto levels = b->read_levels();
    ASSERT_TRUE(levels);
    EXPECT_THAT(*levels, ElementsAre(DisplayLevel{"A", 0, 0, 63}));
    EXPECT_EQ(fake_nvapi().calls.size(), 3u);
}

#ifndef _WIN32
TEST(NvapiLoading, NoDriverOutsideWindows) {
    auto r = open_nvapi();
    ASSERT_FALSE(r);
    constexpr const char* kNotHere = "digital vibrance is not available on Linux (it needs NVIDIA's Windows driver)";
    EXPECT_EQ(r.error().display(), kNotHere);
    auto boxed = open_vibrance_backend();
    ASSERT_FALSE(boxed);
    EXPECT_EQ(boxed.error().display(), kNotHere);
    // So the watcher opens nothing, and the Visuals page tells it as a fact, not a failure.
    EXPECT_FALSE(vibrance_driver_possible());
    // An empty open_backend in the system seams is what tells the watcher not to try opening a
    // backend at all.
    EXPECT_FALSE(WatcherSeams::system().open_backend);
}
#endif

// 50% maps to the range's first bound and 100% to its second, linearly in between; percents below
// 50 or above 100 are clamped. Example: 60% of 10..0 is 10 + 0.2 × (0 − 10) = 8. For 75% of
// kMin32..kMax32 the offset is half of 2^32 − 1, which rounds up to 2^31, giving exactly 0.
TEST(VibranceLevels, PercentToLevel) {
    struct Case {
        int percent;
        std::int32_t min, max, level;
    };
    const std::vector<Case> cases = {
        {50, 0, 63, 0},   {75, 0, 63, 32},  {100, 0, 63, 63}, {51, 0, 63, 1},   {99, 0, 63, 62},
        {0, 0, 63, 0},    {49, 0, 63, 0},   {101, 0, 63, 63}, {255, 0, 63, 63},
        {75, 7, 7, 7},    {100, 7, 7, 7},   {75, -10, 10, 0},
        // Offsets of 10.5 and -10.5 round away from zero.
        {75, -11, 10, 0}, {75, 10, -11, -1},
        {75, 10, 0, 5},   {100, 10, 0, 0},  {60, 10, 0, 8},
        // The whole 32-bit range: no overflow, and the ends are reached exactly.
        {50, kMin32, kMax32, kMin32}, {100, kMin32, kMax32, kMax32}, {75, kMin32, kMax32, 0},
        {100, kMax32, kMin32, kMin32}, {50, kMax32, kMin32, kMax32}, {100, -1, kMax32, kMax32},
        // Single precision rounds this span up; the level stays inside the range.
        {100, 0, (1 << 25) - 1, (1 << 25) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.percent << "% of " << c.min << ".." << c.max);
        EXPECT_EQ(percent_to_level(static_cast<std::uint8_t>(c.percent), c.min, c.max), c.level);
    }
}

// Results run from 50 at the minimum to 100 at the maximum, with the current level clamped into
// the range first. Example: 31 in 0..63 gives 50 + 31/63 × 50 ≈ 74.6, which becomes 75. Every case
// whose maximum is not above its minimum gives 50, whatever the level.
TEST(VibranceLevels, LevelToPercent) {
    struct Case {
        std::int32_t current, min, max;
        int percent;
    };
    const std::vector<Case> cases = {
        {0, 0, 63, 50},       {32, 0, 63, 75},        {63, 0, 63, 100},     {31, 0, 63, 75},  // 74.6
        {-5, 0, 63, 50},      {80, 0, 63, 100},       {9, 9, 9, 50},        {100, 9, 9, 50},
        {5, 10, 0, 50},       {0, -10, 10, 75},       {1, 0, 4, 63},  // 62.5 away from zero
        {0, kMin32, kMax32, 75}, {kMax32, kMin32, kMax32, 100}, {kMin32, kMin32, kMax32, 50},
        {kMax32, -1, kMax32, 100}, {kMin32, kMax32, kMin32, 50}, {kMax32, 0, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.current << " in " << c.min << ".." << c.max);
        EXPECT_EQ(level_to_percent(DisplayLevel{"", c.current, c.min, c.max}), c.percent);
    }
}

TEST(VibranceLevels, PercentSurvivesTheRoundTrip) {
    // Only increasing ranges appear here, since level_to_percent gives 50 for any range whose
    // maximum is not above its minimum. Percents below 50 are left out because they all map to the
    // minimum.
    const std::pair<std::int32_t, std::int32_t> ranges[] = {{0, 63}, {0, 100}, {-50, 50}, {0, 1000}, {kMin32, kMax32}, {-7, 93}};
    for (auto [min, max] : ranges) {
        for (int p = 50; p <= 100; ++p) {
            std::int32_t level = percent_to_level(static_cast<std::uint8_t>(p), min, max);
            EXPECT_EQ(level_to_percent(DisplayLevel{"", level, min, max}), p) << p << "% of " << min << ".." << max;
        }
    }
}

}  // namespace
}  // namespace qm
