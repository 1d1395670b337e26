/*
 * Checks conversion between Unix instants and local date-times that carry a UTC offset in seconds:
 * RFC 3339 text is written with the fewest of 0, 3, 6 or 9 fraction digits that hold the
 * nanoseconds and reads back to an equal value. It also checks that malformed text is refused,
 * that instants compare across offsets, and that the system clock and local date are read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "core/local_time.hpp"

namespace qm {
namespace {

// Local time is UTC plus the offset: 3600 turns 13:05:12Z into 14:05:12+01:00.
LocalDateTime at(int64_t unix_seconds, uint32_t nanos, int32_t offset) { return local_from_unix(unix_seconds, nanos, offset); }

// 2025-03-01T13:05:12Z
constexpr int64_t kMarch1 = 1740834312;

TEST(LocalTime, FractionDigitsAndOffsets) {
    struct Case {
        uint32_t nanos;
        int32_t offset;
        const char* text;
    } cases[] = {
        {0, 3600, "2025-03-01T14:05:12+01:00"},
        {0, 0, "2025-03-01T13:05:12Z"},
        {100'000'000, 0, "2025-03-01T13:05:12.100Z"},
        {123'000'000, -5 * 3600 - 1800, "2025-03-01T07:35:12.123-05:30"},
        {123'456'000, 0, "2025-03-01T13:05:12.123456Z"},
        {1'000, 0, "2025-03-01T13:05:12.000001Z"},
        {1, 0, "2025-03-01T13:05:12.000000001Z"},
        {123'456'700, 3600, "2025-03-01T14:05:12.123456700+01:00"},
        {0, 14 * 3600, "2025-03-02T03:05:12+14:00"},
    };
    for (const auto& c : cases) {
        // Parsing each formatted text back must give an equal value, so the offset and nanoseconds
        // survive the trip; the -19800 case writes as -05:30.
        LocalDateTime t = at(kMarch1, c.nanos, c.offset);
        EXPECT_EQ(format_rfc3339(t), c.text);
        auto back = parse_rfc3339(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, t) << c.text;
    }
}

TEST(LocalTime, ReadsAnyRfc3339DateTimeWithOffset) {
    // Lower-case t and z are accepted, and a one-digit fraction .5 scales to 500000000
    // nanoseconds.
    auto t = parse_rfc3339("2024-02-29t23:59:59.5z");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->unix_seconds(), 1709251199);
    EXPECT_EQ(t->nanos, 500'000'000u);
    // Digits beyond nanoseconds are cut off.
    t = parse_rfc3339("2025-03-01T14:05:12.1234567891234+01:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->nanos, 123'456'789u);
    EXPECT_EQ(t->unix_seconds(), kMarch1);

    // Refused: no offset, a space separator, a day or month out of range, hour 24, a dot with no
    // digits, an offset without a colon or of 24 hours, trailing text, a two-digit year, and empty
    // input.
    for (const char* bad : {"2025-03-01T14:05:12", "2025-03-01 14:05", "2025-02-29T00:00:00Z", "2025-13-01T00:00:00Z",
                            "2025-03-01T24:00:00Z", "2025-03-01T14:05:12.Z", "2025-03-01T14:05:12+0100",
                            "2025-03-01T14:05:12+01:00 ", "25-03-01T14:05:12Z", "2025-03-01T14:05:12+24:00", ""})
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(LocalTime, ComparesInstantsAcrossOffsets) {
    auto a = *parse_rfc3339("2025-03-01T14:00:00+01:00");  // 13:00Z
    auto b = *parse_rfc3339("2025-03-01T13:30:00Z");
    auto c = *parse_rfc3339("2025-03-01T08:00:00.5-05:00");  // 13:00:00.5Z
    // before compares instants, not wall-clock readings: a reads 14:00 yet comes before b at
    // 13:30Z.
    EXPECT_TRUE(a.before(b));
    EXPECT_TRUE(a.before(c));
    EXPECT_TRUE(c.before(b));
    EXPECT_FALSE(b.before(a));
    EXPECT_EQ(format_local(a, "%Y%m%d-%H%M%S"), "20250301-140000");
    EXPECT_EQ(format_local(c, "%Y-%m-%d %H:%M"), "2025-03-01 08:00");
}

TEST(LocalTime, TheSystemClockGivesNowWithAWholeMinuteOffset) {
    LocalDateTime t = local_now();
    int64_t sys = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(t.unix_seconds() - sys), 5);
    EXPECT_LT(t.nanos, 1'000'000'000u);
    EXPECT_LE(std::abs(t.offset_seconds), 18 * 3600);
    EXPECT_EQ(t.offset_seconds % 60, 0);
}



TEST(LocalTime, LocalDateOfAUnixTime) {
    std::string epoch = format_local_date(0);
    EXPECT_TRUE(epoch == "1970-01-01" || epoch == "1969-12-31") << epoch;
    EXPECT_EQ(format_local_date(1700000000).size(), 10u);
    EXPECT_EQ(format_local_date(INT64_MAX), "");
    EXPECT_EQ(format_local_date(INT64_MIN), "");
}

}  // namespace
}  // namespace qm
