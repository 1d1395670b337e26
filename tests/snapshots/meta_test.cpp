/*
 * Tests the writer and reader of snapshot metadata JSON. The writer must give exact indented text
 * for a sample with extreme values, escape control characters and replace invalid UTF-8, and its
 * output must read back equal. The reader must accept keys in any order and ignore unknown keys,
 * but reject the malformed texts listed below. sample() and kGood are shared by several tests.
 */
#include <gtest/gtest.h>

#include "snapshots/fixture.hpp"
#include "snapshots/meta.hpp"

namespace qm {
namespace {

// Builds a LocalDateTime from Unix seconds, nanoseconds and an offset in seconds; an offset of
// 3600 is written as +01:00 in the expected text.
LocalDateTime at(int64_t unix_seconds, uint32_t nanos, int32_t offset) { return local_from_unix(unix_seconds, nanos, offset); }

using test::kMarch1;

// Each field sits at an edge: the name holds a quote, a backslash, a tab and non-ASCII text,
// 4294967295 is the top of uint32 and the file count is the top of uint64.
SnapshotMeta sample() {
    SnapshotMeta m;
    m.name = "My \"cfg\" \\ tab\t ünï 日本";
    m.game_id = "cs2";
    m.source_account_id = 4294967295u;
    m.source_label = "Persona (login)";
    // The expected text writes the 123456700 nanoseconds as nine digits, trailing zeros kept.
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
    // The lone 0xff byte is expected to be replaced by the UTF-8 bytes EF BF BD of U+FFFD.
    EXPECT_NE(j.find("\"source_label\": \"bad \xEF\xBF\xBD\""), std::string::npos) << j;
    // automatic defaults to false and comes last, followed by a newline and the brace with no
    // comma.
    EXPECT_NE(j.find("\"automatic\": false\n}"), std::string::npos) << j;
}

TEST(SnapshotMetaJson, RoundTrips) {
    auto back = parse_snapshot_meta(snapshot_meta_json(sample()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
}

// Left without its closing brace, so cases can append members, trailing text or nothing.
const char* kGood =
    "{\"name\":\"n\",\"game_id\":\"cs2\",\"source_account_id\":7,\"source_label\":\"l\","
    "\"created\":\"2025-03-01T14:05:12+01:00\",\"files\":3,\"automatic\":false";

TEST(SnapshotMetaReader, AcceptsAnyOrderAndIgnoresOtherKeys) {
    // The extra value nests a "name" key, which must not be taken for the top-level name.
    auto m = parse_snapshot_meta(std::string(kGood) + ",\"extra\":{\"deep\":[1,{\"name\":5}]},\"x\":null}\n\t ");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "n");
    EXPECT_EQ(m->source_account_id, 7u);
    EXPECT_EQ(m->files, 3u);
    EXPECT_FALSE(m->automatic);

    // Keys in reverse order, empty strings, zeros and a Z offset still parse.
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
    // Among the cases, 4294967296 is one past uint32 and 18446744073709551616 one past uint64.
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
    // The good text, once closed, parses, so each failure above comes from its own change.
    EXPECT_TRUE(parse_snapshot_meta(good + "}"));
}

}  // namespace
}  // namespace qm
