/*
 * Tests the crosshair share codes: own CS codes of 32 bytes and dashed CSGO legacy codes of 18
 * bytes, both written as base-57 digits. Helpers build codes from chosen bytes without the
 * encoder. digits_of does the base-57 division, with_checksum fills byte 0, and own_code and
 * legacy_code pad, checksum and format the bytes. The tests round-trip random crosshairs and check
 * clamping on both writing and reading. They also map each malformed input to its message and
 * check the legacy layouts field by field.
 */
#include "crosshair/share_code.hpp"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "random_crosshair.hpp"

namespace qm {
namespace {

// The 57 digit characters in value order, index 0 first; characters not here, such as I, l and 0,
// are refused, as the malformed cases show.
constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNOPQRSTUVWXYZabcdefhijkmnopqrstuvwxyz23456789";
constexpr const char* kDefaultCode = "CSSnf2RFEXKMMB7tJidmm4nM6NC25AaQ2FNsHeVrNXVfYD";

// Writes bytes as base-57 digits, lowest first: an independent, byte-wise counterpart of
// the encoder, used to build codes from chosen bytes.
std::string digits_of(std::vector<uint8_t> bytes, size_t count) {
    std::string out;
    // Each pass divides the whole number, byte 0 most significant, by 57 in place and keeps the
    // remainder as the next digit, so count passes give count digits, lowest first. The bytes come
    // by value, so the caller's vector is untouched.
    for (size_t d = 0; d < count; ++d) {
        unsigned rem = 0;
        for (auto& b : bytes) {
            // rem is below 57, so cur stays below 57 * 256 and the quotient fits a byte.
            unsigned cur = rem << 8 | b;
            b = static_cast<uint8_t>(cur / 57);
            rem = cur % 57;
        }
        out += kAlphabet[rem];
    }
    return out;
}

std::vector<uint8_t> with_checksum(std::vector<uint8_t> bytes) {
    unsigned sum = 0;
    // Byte 0 holds the low 8 bits of the sum of all later bytes.
    for (size_t i = 1; i < bytes.size(); ++i) sum += bytes[i];
    bytes[0] = static_cast<uint8_t>(sum);
    return bytes;
}

std::string own_code(std::vector<uint8_t> bytes) {
    // Own codes are 32 bytes written as 44 digits after CS; shorter input is padded with zeros.
    bytes.resize(32);
    return "CS" + digits_of(with_checksum(std::move(bytes)), 44);
}

std::string legacy_code(std::vector<uint8_t> bytes) {
    // Legacy codes are 18 bytes written as 25 digits, in five dashed groups of five.
    bytes.resize(18);
    std::string d = digits_of(with_checksum(std::move(bytes)), 25);
    return "CSGO-" + d.substr(0, 5) + "-" + d.substr(5, 5) + "-" + d.substr(10, 5) + "-" + d.substr(15, 5) + "-" +
           d.substr(20, 5);
}

// The default crosshair's bytes. Byte 0 is the checksum, byte 1 the version 1, and bytes 2 and 3
// the height 1080, little-endian (0x0438).
const std::vector<uint8_t> kDefaultBytes{0x18, 0x01, 0x38, 0x04, 0x04, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
                                         0x00, 0xFF, 0x41, 0x04, 0x00, 0x07, 0xFF, 0x03, 0x32, 0x00, 0x00,
                                         0x5A, 0,    0,    0,    0,    0,    0,    0,    0,    0};

// Fails the test on a decode error but returns the default, so the caller can still compare.
Crosshair decoded(std::string_view code) {
    auto r = decode_share_code(code);
    EXPECT_TRUE(r.ok()) << code << ": " << (r.ok() ? "" : r.error().display());
    return r.ok() ? r->crosshair : Crosshair{};
}

TEST(ShareCode, DefaultCrosshair) {
    EXPECT_EQ(encode_share_code(Crosshair{}), kDefaultCode);
    std::array<uint8_t, 32> bytes;
    // Decoding the 44 digits after CS yields the default bytes, and the independent writer yields
    // the same code, so encoder, decoder and digits_of agree.
    ASSERT_TRUE(decode_code_chars(std::string_view(kDefaultCode).substr(2), bytes).ok());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), kDefaultBytes);
    EXPECT_EQ(own_code(kDefaultBytes), kDefaultCode);

    auto r = decode_share_code(kDefaultCode);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->crosshair, Crosshair{});
    // Own codes are not flagged as converted.
    EXPECT_FALSE(r->converted);
    // Whitespace around a code is ignored.
    EXPECT_EQ(decoded(std::string(" \r\n\t") + kDefaultCode + "\n "), Crosshair{});
}

// The fields' limits in an own code.
const test::CrosshairDraw kWithinLimits{
    .gap = {-3840, 3840},
    .split_distance_max = 127,
    .inner_split_alpha = {0, 100, 100.0f},
    .outer_split_alpha = {30, 100, 100.0f},
    .split_size_ratio = {0, 100, 100.0f},
    .screen_height_min = 240,
    .scope_dot_scale = {10, 200, 100.0f},
};

TEST(ShareCode, RoundTripsEveryCrosshairWithinLimits) {
    // A fixed seed gives the same 20000 crosshairs on every run. Every field stays within the own
    // format's limits, so each crosshair must come back exactly.
    std::mt19937 rng(42);
    for (int i = 0; i < 20000; ++i) {
        Crosshair c = test::random_crosshair(rng, kWithinLimits);
        std::string code = encode_share_code(c);
        // CS plus 44 digits.
        ASSERT_EQ(code.size(), 46u);
        auto r = decode_share_code(code);
        ASSERT_TRUE(r.ok()) << code << ": " << r.error().display();
        EXPECT_EQ(r->crosshair, c) << code;
        EXPECT_FALSE(r->converted);
    }
}

// The lowest two digits of about one own code in 3249 spell "GO"; such codes must still read
// as own codes, not as legacy ones.
TEST(ShareCode, OwnCodeBeginningWithCsgo) {
    Crosshair c;
    c.gap = 6;
    c.length = 64;
    std::string code = encode_share_code(c);
    ASSERT_EQ(code, "CSGO7ZLsLpoe8yBSDidPkTvknOJSvqPFwPGtdxbNAVyowM");
    // Without a dash after CSGO, the 46 characters are taken as an own code.
    EXPECT_EQ(decoded(code), c);
    // With a dash it is a legacy code again.
    auto dashed = decode_share_code("CSGO-" + code.substr(4, 41));
    ASSERT_FALSE(dashed.ok());
    EXPECT_EQ(dashed.error().display(), "legacy codes look like CSGO-xxxxx-xxxxx-xxxxx-xxxxx-xxxxx");
}

// Each row sets fields of the default crosshair out of what a code holds; the code carries
// back the default with those fields clamped (`want`), and every other field as it was.
TEST(ShareCode, EncodingClampsToTheFormat) {
    // Encodes, then decodes, so each field shows what the code can hold.
    auto through_code = [](const Crosshair& c) { return decoded(encode_share_code(c)); };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        void (*set)(Crosshair&);
        void (*want)(Crosshair&);
    };
    // The limits seen here are: gap ±3840, thickness 32, style 9, outline 2, split distance 127,
    // inner alpha 0, outer alpha from 0.3, ratio up to 1, scope dot scale 0.1 to 2. NaN lands on
    // the lower limits, and 0.125f is exact in binary, so the rounding row is a true tie.
    const Case cases[] = {
        {"gap below", [](Crosshair& c) { c.gap = -5000; }, [](Crosshair& c) { c.gap = -3840; }},
        {"gap above", [](Crosshair& c) { c.gap = 32767; }, [](Crosshair& c) { c.gap = 3840; }},
        {"thickness, style, outline, split distance",
         [](Crosshair& c) {
             c.thickness = 40;
             c.style = 12;
             c.outline_mode = 3;
             c.split_distance = 200;
         },
         [](Crosshair& c) {
             c.thickness = 32;
             c.style = 9;
             c.outline_mode = 2;
             c.split_distance = 127;
         }},
        {"floats below",
         [](Crosshair& c) {
             c.inner_split_alpha = -1.0f;
             c.outer_split_alpha = 0.1f;
             c.scope_dot_scale = 0.05f;
         },
         [](Crosshair& c) {
             c.inner_split_alpha = 0.0f;
             c.outer_split_alpha = 0.3f;
             c.scope_dot_scale = 0.1f;
         }},
        {"floats above",
         [](Crosshair& c) {
             c.split_size_ratio = 7.0f;
             c.scope_dot_scale = 3.0f;
         },
         [](Crosshair& c) {
             c.split_size_ratio = 1.0f;
             c.scope_dot_scale = 2.0f;
         }},
        {"NaN floats",
         [](Crosshair& c) { c.inner_split_alpha = c.outer_split_alpha = c.scope_dot_scale = nan; },
         [](Crosshair& c) {
             c.inner_split_alpha = 0.0f;
             c.outer_split_alpha = 0.3f;
             c.scope_dot_scale = 0.1f;
         }},
        // Hundredths, rounded half away from zero.
        {"rounding", [](Crosshair& c) { c.inner_split_alpha = 0.125f; }, [](Crosshair& c) { c.inner_split_alpha = 0.13f; }},
        // Heights below 240 read as 240; a zero height is written so that the code stays readable.
        {"low height", [](Crosshair& c) { c.screen_height = 100; }, [](Crosshair& c) { c.screen_height = 240; }},
        {"zero height", [](Crosshair& c) { c.screen_height = 0; }, [](Crosshair& c) { c.screen_height = 240; }},
    };
    // The default through a code is the base, so only the fields a row sets may differ from it.
    const Crosshair unchanged = through_code(Crosshair{});
    for (const Case& row : cases) {
        Crosshair c, want = unchanged;
        row.set(c);
        row.want(want);
        EXPECT_EQ(through_code(c), want) << row.name;
    }
}

TEST(ShareCode, ReadingClampsOutOfRangeBytes) {
    // Starts from valid default bytes; own_code recomputes the checksum, so only the range checks
    // can act.
    auto bytes = kDefaultBytes;
    bytes[2] = 100;  // height 100
    bytes[3] = 0;
    bytes[4] = 0x1f | 0x80;  // style 31, T style
    bytes[13] = 0xff;        // thickness 63, outline mode 3
    bytes[14] = 0x00;        // gap -4096
    bytes[15] = 0xf0;
    // Four 7-bit fields at their maximum 127, a one-bit flag and a 3-bit field of all ones, packed
    // little-endian into bytes 18 to 21.
    uint32_t v = 127 | 127u << 7 | 127u << 14 | 127u << 21 | 1u << 28 | 7u << 29;
    for (int i = 0; i < 4; ++i) bytes[18 + i] = static_cast<uint8_t>(v >> (8 * i));
    bytes[22] = 255;
    for (size_t i = 23; i < 32; ++i) bytes[i] = 0xAB;  // reserved bytes are not looked at
    Crosshair c = decoded(own_code(bytes));
    // Values past their limits are clamped on reading rather than refused. Height 100 becomes 240,
    // style 31 becomes 9, thickness 63 becomes 32, outline 3 becomes 2, gap 0xf000 (-4096) becomes
    // -3840, and the 7-bit fields read back at their upper limits.
    EXPECT_EQ(c.screen_height, 240);
    EXPECT_EQ(c.style, 9);
    EXPECT_TRUE(c.t_style);
    EXPECT_FALSE(c.center_dot);
    EXPECT_EQ(c.thickness, 32);
    EXPECT_EQ(c.outline_mode, 2);
    EXPECT_EQ(c.gap, -3840);
    EXPECT_EQ(c.split_distance, 127);
    EXPECT_EQ(c.inner_split_alpha, 1.0f);
    EXPECT_EQ(c.outer_split_alpha, 1.0f);
    EXPECT_EQ(c.split_size_ratio, 1.0f);
    EXPECT_TRUE(c.scope_dot_use_crosshair_color);
    EXPECT_EQ(c.scope_dot_scale, 2.0f);
}

TEST(ShareCode, MalformedCodes) {
    // Changes one byte of the default and recomputes the checksum, so only that byte's own check
    // can fail.
    auto own_with = [](size_t i, uint8_t value) {
        auto b = kDefaultBytes;
        b[i] = value;
        return own_code(b);
    };
    auto no_height_bytes = kDefaultBytes;
    no_height_bytes[2] = no_height_bytes[3] = 0;
    std::string no_height = own_code(no_height_bytes);
    std::string body(kDefaultCode + 2);
    // kDefaultBytes already carries its checksum; altering the lowest digit changes the low bytes
    // but not byte 0, so the checksum no longer matches.
    std::string bad_checksum = "CS" + digits_of(kDefaultBytes, 44);
    bad_checksum[2] = bad_checksum[2] == 'A' ? 'B' : 'A';
    std::vector<uint8_t> version7(18, 1);
    version7[1] = 7;
    // Legacy digits without dashes are still read as a legacy code and reach the version check.
    std::string legacy_no_dashes = "CSGO" + digits_of(with_checksum(version7), 25);

    // The prefix check is case-sensitive, and an own code needs exactly 44 digits. With several
    // bad characters, the last one is named, and a byte outside ASCII is shown as the Unicode
    // character of the same value. 44 nines exceed 32 bytes. Legacy codes need five full groups of
    // five, and versions 2, 5 and 7 are refused.
    const std::pair<std::string, std::string> cases[] = {
        {"", "not a crosshair code (should start with CS)"},
        {"C", "not a crosshair code (should start with CS)"},
        {"cs" + body, "not a crosshair code (should start with CS)"},
        {"XY" + body, "not a crosshair code (should start with CS)"},
        {"CS", "CS2 crosshair codes are CS followed by 44 characters"},
        {"CS" + body.substr(1), "CS2 crosshair codes are CS followed by 44 characters"},
        {"CS" + body + "A", "CS2 crosshair codes are CS followed by 44 characters"},
        {"CS " + body.substr(1), "invalid character ' ' in code"},
        {"CS" + std::string(44, '9'), "code is out of range"},
        {"CS" + std::string(43, 'A') + "I", "invalid character 'I' in code"},
        {"CS0" + std::string(42, 'A') + "l", "invalid character 'l' in code"},  // the last one is named
        {"CS-" + std::string(43, 'A'), "invalid character '-' in code"},
        {"CS\xc3\xa9" + std::string(42, 'A'), "invalid character '\xc2\xa9' in code"},  // byte 0xA9 as U+00A9
        {bad_checksum, "crosshair code checksum mismatch (typo?)"},
        {own_with(1, 2), "unsupported crosshair code version 2"},
        {own_with(1, 0), "unsupported crosshair code version 0"},
        {no_height, "crosshair code has no screen height"},
        {"CSGO", "legacy codes look like CSGO-xxxxx-xxxxx-xxxxx-xxxxx-xxxxx"},
        {"CSGO-TJK2C-duVfA-oYjQ7-pCjnb-rCU8", "legacy codes look like CSGO-xxxxx-xxxxx-xxxxx-xxxxx-xxxxx"},
        {"CSGO-TJK2C-duVfA-oYjQ7-pCjnb-rCU8NA", "legacy codes look like CSGO-xxxxx-xxxxx-xxxxx-xxxxx-xxxxx"},
        {"CSGO-TJK2C-duVfA-oYjQ7-pCjnb-rCU8I", "invalid character 'I' in code"},
        {"CSGO-TJK2C-duVfA-oYjQ7-pCjnb-rCU8P", "crosshair code checksum mismatch (typo?)"},
        {"CSGO-99999-99999-99999-99999-99999", "code is out of range"},
        {legacy_no_dashes, "unsupported legacy crosshair version 7"},
        {legacy_code({0, 2}), "unsupported legacy crosshair version 2"},
        {legacy_code({0, 5, 1}), "unsupported legacy crosshair version 5"},
    };
    for (const auto& [code, message] : cases) {
        auto r = decode_share_code(code);
        // Every row must fail with exactly its message.
        ASSERT_FALSE(r.ok()) << code;
        EXPECT_EQ(r.error().display(), message) << code;
    }
}

TEST(ShareCode, DigitsToBytes) {
    std::array<uint8_t, 2> two;
    // No digits give zero, written big-endian into the array.
    ASSERT_TRUE(decode_code_chars("", two).ok());
    EXPECT_EQ(two, (std::array<uint8_t, 2>{0, 0}));
    ASSERT_TRUE(decode_code_chars("BB", two).ok());  // 1 + 57
    EXPECT_EQ(two, (std::array<uint8_t, 2>{0, 58}));
    // 65535 = 42 + 9*57 + 20*57^2: fits two bytes; one more is out of range.
    std::string max2 = {kAlphabet[42], kAlphabet[9], kAlphabet[20]};
    ASSERT_TRUE(decode_code_chars(max2, two).ok());
    EXPECT_EQ(two, (std::array<uint8_t, 2>{255, 255}));
    max2[0] = kAlphabet[43];
    // 65536 needs a third byte, so the digits are refused.
    EXPECT_EQ(decode_code_chars(max2, two).error().display(), "code is out of range");
}

TEST(ShareCode, LegacyClassicLayout) {
    const char* code = "CSGO-TJK2C-duVfA-oYjQ7-pCjnb-rCU8N";
    std::array<uint8_t, 18> bytes;
    std::string digits;
    // The digits after CSGO, with the dashes taken out.
    for (char ch : std::string_view(code).substr(4)) {
        if (ch != '-') digits += ch;
    }
    ASSERT_TRUE(decode_code_chars(digits, bytes).ok());
    EXPECT_EQ(bytes, (std::array<uint8_t, 18>{0xCE, 0x01, 0xEC, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x03, 0x00, 0x59,
                                              0x43, 0x0A, 0x52, 0x1E, 0x00, 0x00, 0x00}));

    Crosshair want;
    want.color = {50, 250, 50, 200};
    want.outline_mode = 1;
    want.inner_split_alpha = 0.5f;
    want.outer_split_alpha = 0.3f;
    want.split_size_ratio = 0.4f;
    want.gap = 0;
    want.length = 7;
    want.thickness = 2;
    want.style = 4;
    want.split_distance = 3;
    want.center_dot = true;
    // Dashes may be missing, doubled or misplaced, and whitespace around the code is ignored: all
    // four spellings decode alike.
    for (std::string text : {std::string(code), "CSGO" + digits, "CSGO-" + digits.substr(0, 3) + "--" + digits.substr(3) + "-",
                             "  " + std::string(code) + "\r\n"}) {
        auto r = decode_share_code(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().display();
        // Version 1 codes come back flagged as converted.
        EXPECT_TRUE(r->converted);
        EXPECT_EQ(r->crosshair, want) << text;
    }

    // Colour index 6 takes L4 to L6; alpha is 255 unless bit 6 of L13 is set.
    std::vector<uint8_t> l(18, 0);
    l[1] = 1;
    l[4] = 11, l[5] = 22, l[6] = 33, l[7] = 44;
    l[10] = 6;
    l[2] = static_cast<uint8_t>(-128);  // gap -128 tenths: below zero, clamped
    l[12] = 0;                          // thickness 0 becomes 1
    l[13] = 0x80 | 5 << 1;              // T style, style index 5
    l[14] = 20;                         // 4.5 px rounds away from zero
    l[8] = 0x80 | 0x0f;                 // follow recoil, split distance 7
    l[11] = 0xf1;                       // outer 0.1 raised to 0.3, ratio 1.5
    // legacy_code fills the checksum over l, so only the layout decides the result.
    Crosshair c = decoded(legacy_code(l));
    EXPECT_EQ(c.color, (Rgba{11, 22, 33, 255}));
    EXPECT_EQ(c.gap, 0);
    EXPECT_EQ(c.thickness, 1);
    EXPECT_EQ(c.style, 2);
    EXPECT_TRUE(c.t_style);
    EXPECT_EQ(c.length, 5);
    EXPECT_TRUE(c.follow_recoil);
    EXPECT_EQ(c.split_distance, 7);
    EXPECT_EQ(c.outer_split_alpha, 0.3f);
    EXPECT_EQ(c.split_size_ratio, 1.5f);
    // Spread limit 255 and height 1080 come back even though every other byte is zero.
    EXPECT_EQ(c.dynamic_spread_limit, 255);
    EXPECT_EQ(c.screen_height, 1080);

    // Only these bytes change. Setting L13 to 0x40 also clears T style and the style index, which
    // gives style 0.
    l[13] = 0x40;   // alpha from L7
    l[10] = 0x03;   // colour index 3
    l[2] = 40;      // 13.5 px: a tie, rounded away from zero
    l[12] = 200;    // 45 px, limited to 32
    c = decoded(legacy_code(l));
    EXPECT_EQ(c.color, (Rgba{50, 50, 250, 44}));
    EXPECT_EQ(c.gap, 14);
    EXPECT_EQ(c.thickness, 32);
    EXPECT_EQ(c.style, 0);
}

TEST(ShareCode, LegacySecondLayout) {
    std::vector<uint8_t> l(18, 0);
    // Version 4 selects the second layout.
    l[1] = 4;
    l[2] = 0x0c | 0x10 | 0x20 | 0x40 | 0x80;  // style 12, recoil, (v3 outline), dot, T
    l[3] = 1, l[4] = 2, l[5] = 3, l[6] = 4;
    l[7] = 200;                                // gap read unsigned
    l[8] = 9;
    l[9] = 77;
    l[10] = 0x80 | 5;                          // split distance 5, inner bit 7
    l[11] = 0x31;                              // inner bits 8-11 = 1, outer 3
    l[12] = 0x80 | 45;                         // ratio 0.45, thickness +1
    l[13] = 0x30 | 6;                          // outline 3 (limited to 2), thickness 12 + 1
    l[14] = 0x38, l[15] = 0x04;                // 1080
    auto r = decode_share_code(legacy_code(l));
    ASSERT_TRUE(r.ok()) << r.error().display();
    // Unlike version 1, this layout is not flagged as converted.
    EXPECT_FALSE(r->converted);
    const Crosshair& c = r->crosshair;
    EXPECT_EQ(c.style, 9);
    EXPECT_TRUE(c.follow_recoil);
    EXPECT_TRUE(c.center_dot);
    EXPECT_TRUE(c.t_style);
    EXPECT_EQ(c.color, (Rgba{1, 2, 3, 4}));
    // No byte sets the outline colour, and it comes back opaque black.
    EXPECT_EQ(c.outline_color, (Rgba{0, 0, 0, 255}));
    // The gap byte 200 is read unsigned, not as -56.
    EXPECT_EQ(c.gap, 200);
    EXPECT_EQ(c.length, 9);
    EXPECT_EQ(c.dynamic_spread_limit, 77);
    EXPECT_EQ(c.split_distance, 5);
    EXPECT_EQ(c.inner_split_alpha, 3.0f / 20.0f);
    EXPECT_EQ(c.outer_split_alpha, 9.0f / 20.0f);
    EXPECT_EQ(c.split_size_ratio, 0.45f);
    EXPECT_EQ(c.thickness, 13);
    EXPECT_EQ(c.outline_mode, 2);
    EXPECT_EQ(c.screen_height, 1080);

    l[1] = 3;     // version 3: outline from bit 5 of L2
    l[14] = 100;  // height 100 raised to 240
    l[15] = 0;
    // Version 3 is read with the same layout, apart from where the outline comes from.
    r = decode_share_code(legacy_code(l));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->crosshair.outline_mode, 1);
    EXPECT_EQ(r->crosshair.screen_height, 240);
    // Clearing L2 drops the outline bit along with the style and the flags.
    l[2] = 0;
    EXPECT_EQ(decoded(legacy_code(l)).outline_mode, 0);
}

}  // namespace
}  // namespace qm
