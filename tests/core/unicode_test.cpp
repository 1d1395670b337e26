/*
 * Checks the Unicode helpers of core/text.hpp against tables: full lower and upper case mapping,
 * where one code point may become several and Greek capital sigma depends on its neighbours; the
 * white space, alphabetic and numeric properties; trims on Unicode white space; UTF-8 validation;
 * and UTF-16 conversion. Invalid input bytes and unpaired surrogates come out as U+FFFD rather
 * than failing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.hpp"

namespace {

using qm::to_lower_unicode;

TEST(ToLowerUnicode, Mappings) {
    struct Case {
        std::string_view in, want;
    };
    // Literals such as "A\xFF" "B" are split because a \x escape takes every hex digit after it,
    // so "\xFFB" would be one character.
    const Case cases[] = {
        {"", ""},
        {"Hello, World 123!", "hello, world 123!"},
        {"Straße", "straße"},
        {"ÄÖÜ", "äöü"},
        {"МОСКВА Ёж", "москва ёж"},
        {"ĀāĂ", "āāă"},                // alternating upper/lower block
        {"\u212A", "k"},              // Kelvin sign lowers to ASCII
        {"\u01C5", "\u01C6"},         // title-case digraph
        {"İstanbul", "i\u0307stanbul"},  // one code point becomes two
        {"\U00010400", "\U00010428"},
        {"A\xFF" "B", "a\uFFFDb"},
        {"\xE2\x82" "A", "\uFFFDa"},    // truncated sequence is one replacement
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower_unicode(c.in), c.want) << c.in;
}

TEST(ToLowerUnicode, FinalSigma) {
    struct Case {
        std::string_view in, want;
    };
    // Σ lowers to ς only with a cased letter before it and none after, with case-ignorable
    // characters skipped; "ΣΣ" gives σς because the first has a letter after it and the second one
    // before it, and an invalid byte counts as not cased.
    const Case cases[] = {
        {"ΟΔΟΣ", "οδος"},
        {"Σ", "σ"},
        {"ΣΑ", "σα"},
        {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."},
        {"ΑΣ'Α", "ασ'α"},    // case-ignorable apostrophe is skipped looking ahead
        {"Α'Σ", "α'ς"},      // and looking back
        {"'Σ", "'σ"},
        {"a.Σ", "a.ς"},      // cased ASCII before the first non-ASCII byte counts
        {"ΣΣ", "σς"},
        {"ΑΣ\xFF", "ας\uFFFD"},
        {"\xFFΣ", "\uFFFDσ"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower_unicode(c.in), c.want) << c.in;
}

TEST(ToUpperUnicode, Mappings) {
    struct Case {
        std::string_view in, want;
    };
    // Upper-casing expands more often than lower-casing: ß, ligatures and some Greek letters with
    // marks each become two or three code points.
    const Case cases[] = {
        {"", ""},
        {"Hello, World 123!", "HELLO, WORLD 123!"},
        {"ß", "SS"},                      // one code point becomes two
        {"Straße", "STRASSE"},
        {"äöü", "ÄÖÜ"},
        {"москва ёж", "МОСКВА ЁЖ"},
        {"āĀă", "ĀĀĂ"},                   // alternating upper/lower block
        {"\u0131", "I"},                  // dotless i
        {"\u017F", "S"},                  // long s
        {"\u01C5\u01C6", "\u01C4\u01C4"},  // title-case and lower-case digraph
        {"\uFB03", "FFI"},                // ligature becomes three letters
        {"\u0390", "\u0399\u0308\u0301"},
        {"\u1F80", "\u1F08\u0399"},       // SpecialCasing overrides the simple mapping
        {"ς", "Σ"},
        {"\U00010428", "\U00010400"},
        {"中1", "中1"},
        {"a\xFF" "b", "A\uFFFDB"},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::to_upper_unicode(c.in), c.want) << c.in;
}

TEST(UnicodeProperties, Table) {
    struct Case {
        char32_t c;
        bool white, alpha, numeric;
    };
    // The property tables reach beyond ASCII and the Basic Multilingual Plane; a code point can be
    // both alphabetic and numeric, as the Roman numeral is, and 0x200B is not white space.
    const Case cases[] = {
        {U' ', true, false, false},     {U'\t', true, false, false},
        {0x0085, true, false, false},   {0x00A0, true, false, false},
        {0x200A, true, false, false},   {0x200B, false, false, false},
        {0x3000, true, false, false},   {U'a', false, true, false},
        {U'Z', false, true, false},     {U'é', false, true, false},
        {U'中', false, true, false},    {0x10400, false, true, false},
        {U'7', false, false, true},     {U'٣', false, false, true},
        {U'Ⅻ', false, true, true},     {U'½', false, false, true},
        {0x1D7CE, false, false, true},  {U'_', false, false, false},
        {U'@', false, false, false},    {0x10FFFF, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::is_white_space(c.c), c.white) << std::hex << uint32_t(c.c);
        EXPECT_EQ(qm::is_alphabetic(c.c), c.alpha) << std::hex << uint32_t(c.c);
        EXPECT_EQ(qm::is_numeric(c.c), c.numeric) << std::hex << uint32_t(c.c);
    }
}

TEST(Trim, Table) {
    struct Case {
        std::string_view in, both, start, end;
    };
    // Only whole, valid sequences are white space: a lone continuation byte or a cut-off lead byte
    // stops trimming, yet the complete C2 A0 after the broken E3 in the last case is still trimmed
    // from the end.
    const Case cases[] = {
        {"", "", "", ""},
        {" \t\n ", "", "", ""},
        {"  a b \r\n", "a b", "a b \r\n", "  a b"},
        {"\u3000\u00A0x\u2029", "x", "x\u2029", "\u3000\u00A0x"},
        {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},
        {"\xA0 x", "\xA0 x", "\xA0 x", "\xA0 x"},          // stray continuation byte
        {" x \xC2", "x \xC2", "x \xC2", " x \xC2"},        // truncated sequence
        {"x\xE3\xC2\xA0", "x\xE3", "x\xE3\xC2\xA0", "x\xE3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::trim(c.in), c.both) << c.in;
        EXPECT_EQ(qm::trim_start(c.in), c.start) << c.in;
        EXPECT_EQ(qm::trim_end(c.in), c.end) << c.in;
    }
}

TEST(Utf8, Validity) {
    const std::string_view valid[] = {"", "abc", "é中", "\U0001F600", "\uFFFD"};
    const std::string_view invalid[] = {
        "\x80",              // lone continuation
        "\xC0\xAF",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xF0\x80\x80\xAF",  // overlong
        "\xED\xA0\x80",      // encoded surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xE2\x82",          // truncated
        "a\xF0\x9F\x98",     // truncated
    };
    for (auto s : valid) EXPECT_TRUE(qm::is_valid_utf8(s)) << s;
    for (auto s : invalid) EXPECT_FALSE(qm::is_valid_utf8(s)) << s;
}

// Each unpaired surrogate becomes one U+FFFD, and a low surrogate followed by a high one is two
// unpaired surrogates, not a pair.
TEST(Utf16, LossyConversions) {
    struct Case {
        std::u16string_view in;
        std::string_view want;
    };
    const Case cases[] = {
        {u"a\xD800" u"b", "a\uFFFDb"},  // unpaired high
        {u"\xDC00", "\uFFFD"},          // unpaired low
        {u"x\xD83D", "x\uFFFD"},        // high at the end
        {u"\xDE00\xD83D", "\uFFFD\uFFFD"},
        {u"\xD83D\xDE00", "\U0001F600"},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::utf16_to_utf8(c.in), c.want);

    // In UTF-8 the cut-off E2 82 becomes one replacement, but the overlong C0 AF becomes two, one
    // per byte.
    EXPECT_EQ(qm::utf8_to_utf16("\xE2\x82" "A\xC0\xAF"), u"\uFFFDA\uFFFD\uFFFD");
}

// Code points above U+FFFF take a surrogate pair each, and both conversions, including the one
// through the platform's wide string, give back the same bytes.
TEST(Utf16, RoundTripOutsideBmp) {
    const std::string s = "a\U0001F600\U00010400z";
    std::u16string u = qm::utf8_to_utf16(s);
    EXPECT_EQ(u, u"a\xD83D\xDE00\xD801\xDC00z");
    EXPECT_EQ(qm::utf16_to_utf8(u), s);
    EXPECT_EQ(qm::wide_to_utf8(qm::utf8_to_wide(s)), s);
}

}  // namespace
