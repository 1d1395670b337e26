#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "snapshots/meta.hpp"

namespace qm {
namespace {

LocalDateTime at(int64_t unix_seconds, uint32_t nanos, int32_t offset) { return local_from_unix(unix_seconds, nanos, offset); }

// 2025-03-01T13:05:12Z
constexpr int64_t kMarch1 = 1740834312;

SnapshotMeta sample() {
    SnapshotMeta m;
    m.name = "My \"cfg\" \\ tab\t ünï 日本";
    m.game_id = "cs2";
    m.source_account_id = 4294967295u;
    m.source_label = "Persona (login)";
    m.created = at(kMarch1, 123456700, 3600);
    m.files = 18446744073709551615ull;
    m.automatic = true;
    return m;
}

TEST(SnapshotMetaJson, WritesTheExactIndentedText) {
    EXPECT_EQ(snapshot_meta_json(sample()),
              "{\n"
              "  \"name\": \"My \\\"cfg\\\" \\\\ tab\\t ünï 日本\",\n"
              "  \"game_id\": \"cs2\",\n"
              "  \"source_account_id\": 4294967295,\n"
              "  \"source_label\": \"Persona (login)\",\n"
              "  \"created\": \"2025-03-01T14:05:12.123456700+01:00\",\n"
              "  \"files\": 18446744073709551615,\n"
              "  \"automatic\": true\n"
              "}");
}

TEST(SnapshotMetaJson, EscapesControlCharactersAndReplacesInvalidText) {
    SnapshotMeta m;
    m.name = std::string("a\x01\n", 3);
    m.source_label = "bad \xff";
    std::string j = snapshot_meta_json(m);
    EXPECT_NE(j.find("\"name\": \"a\\u0001\\n\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"source_label\": \"bad \xEF\xBF\xBD\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"automatic\": false\n}"), std::string::npos) << j;
}

TEST(SnapshotMetaJson, RoundTrips) {
    auto back = parse_snapshot_meta(snapshot_meta_json(sample()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
}

TEST(SnapshotCreatedText, FractionDigitsAndOffsets) {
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
        LocalDateTime t = at(kMarch1, c.nanos, c.offset);
        EXPECT_EQ(format_rfc3339(t), c.text);
        auto back = parse_rfc3339(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, t) << c.text;
    }
}

TEST(SnapshotCreatedText, ReadsAnyRfc3339DateTimeWithOffset) {
    auto t = parse_rfc3339("2024-02-29t23:59:59.5z");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->unix_seconds(), 1709251199);
    EXPECT_EQ(t->nanos, 500'000'000u);
    // Digits beyond nanoseconds are cut off.
    t = parse_rfc3339("2025-03-01T14:05:12.1234567891234+01:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->nanos, 123'456'789u);
    EXPECT_EQ(t->unix_seconds(), kMarch1);

    for (const char* bad : {"2025-03-01T14:05:12", "2025-03-01 14:05", "2025-02-29T00:00:00Z", "2025-13-01T00:00:00Z",
                            "2025-03-01T24:00:00Z", "2025-03-01T14:05:12.Z", "2025-03-01T14:05:12+0100",
                            "2025-03-01T14:05:12+01:00 ", "25-03-01T14:05:12Z", "2025-03-01T14:05:12+24:00", ""})
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(SnapshotCreatedText, ComparesInstantsAcrossOffsets) {
    auto a = *parse_rfc3339("2025-03-01T14:00:00+01:00");  // 13:00Z
    auto b = *parse_rfc3339("2025-03-01T13:30:00Z");
    auto c = *parse_rfc3339("2025-03-01T08:00:00.5-05:00");  // 13:00:00.5Z
    EXPECT_TRUE(a.before(b));
    EXPECT_TRUE(a.before(c));
    EXPECT_TRUE(c.before(b));
    EXPECT_FALSE(b.before(a));
    EXPECT_EQ(format_local(a, "%Y%m%d-%H%M%S"), "20250301-140000");
    EXPECT_EQ(format_local(c, "%Y-%m-%d %H:%M"), "2025-03-01 08:00");
}

TEST(SnapshotCreatedText, TheSystemClockGivesNowWithAWholeMinuteOffset) {
    LocalDateTime t = local_now();
    int64_t sys = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(t.unix_seconds() - sys), 5);
    EXPECT_LT(t.nanos, 1'000'000'000u);
    EXPECT_LE(std::abs(t.offset_seconds), 18 * 3600);
    EXPECT_EQ(t.offset_seconds % 60, 0);
}

const char* kGood =
    "{\"name\":\"n\",\"game_id\":\"cs2\",\"source_account_id\":7,\"source_label\":\"l\","
    "\"created\":\"2025-03-01T14:05:12+01:00\",\"files\":3,\"automatic\":false";

TEST(SnapshotMetaReader, AcceptsAnyOrderAndIgnoresOtherKeys) {
    auto m = parse_snapshot_meta(std::string(kGood) + ",\"extra\":{\"deep\":[1,{\"name\":5}]},\"x\":null}\n\t ");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "n");
    EXPECT_EQ(m->source_account_id, 7u);
    EXPECT_EQ(m->files, 3u);
    EXPECT_FALSE(m->automatic);

    auto r = parse_snapshot_meta(
        "{\"automatic\":true,\"files\":0,\"created\":\"2025-03-01T14:05:12Z\",\"source_label\":\"\","
        "\"source_account_id\":0,\"game_id\":\"\",\"name\":\"\"}");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->automatic);
}

TEST(SnapshotMetaReader, RejectsMalformedFiles) {
    const std::string good(kGood);
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s + "}";
    };
    struct Case {
        const char* why;
        std::string text;
    } cases[] = {
        {"missing automatic", replace(",\"automatic\":false", "")},
        {"files as a list", replace("\"files\":3", "\"files\":[3]")},
        {"trailing comma", good + ",}"},
        {"byte-order mark", "\xEF\xBB\xBF" + good + "}"},
        {"repeated key", good + ",\"name\":\"again\"}"},
        {"account id too large", replace("\"source_account_id\":7", "\"source_account_id\":4294967296")},
        {"negative files", replace("\"files\":3", "\"files\":-1")},
        {"files beyond 64 bits", replace("\"files\":3", "\"files\":18446744073709551616")},
        {"fractional number", replace("\"files\":3", "\"files\":3.0")},
        {"automatic as text", replace("\"automatic\":false", "\"automatic\":\"false\"")},
        {"name null", replace("\"name\":\"n\"", "\"name\":null")},
        {"name object", replace("\"name\":\"n\"", "\"name\":{}")},
        {"created without offset", replace("+01:00", "")},
        {"created as number", replace("\"2025-03-01T14:05:12+01:00\"", "1")},
        {"text not UTF-8", replace("\"n\"", "\"\xff\"")},
        {"data after the object", good + "} {}"},
        {"unterminated", good},
        {"comment", good + "/* c */}"},
        {"array at the top", "[" + good + "}]"},
        {"empty", ""},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_snapshot_meta(c.text)) << c.why << ": " << c.text;
    EXPECT_TRUE(parse_snapshot_meta(good + "}"));
}

}  // namespace
}  // namespace qm
