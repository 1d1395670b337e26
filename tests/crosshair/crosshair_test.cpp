/*
 * Checks converting a Crosshair to and from its 24 game convars. crosshair_to_convars writes name
 * and value pairs in table order, and crosshair_cfg_text and crosshair_console_lines format them
 * as text. crosshair_from_convars reads a ConvarMap back, clamping and leniently parsing each
 * value. parse_crosshair_commands and collect_crosshair_convars fill such a map from pasted
 * console text. The remaining tests cover the six presets, the style labels and dynamic styles,
 * and reading a Crosshair from a TOML table through its record spec.
 */
#include "crosshair/crosshair.hpp"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/toml_doc.hpp"
#include "core/toml_record.hpp"
#include "random_crosshair.hpp"

namespace qm {
namespace {

// Drops the names so that a whole sequence of values can be compared in one expectation.
std::vector<std::string> values_of(const std::vector<ConvarPair>& pairs) {
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.second);
    return out;
}

TEST(CrosshairConvars, DefaultCrosshairInTableOrder) {
    auto pairs = crosshair_to_convars(Crosshair{}, false);
    const std::vector<std::string> names{
        "cl_crosshairstyle", "cl_crosshair_length", "cl_crosshair_thickness", "cl_crosshair_gap",
        "cl_crosshair_drawoutline", "cl_crosshaircolor_r", "cl_crosshaircolor_g", "cl_crosshaircolor_b",
        "cl_crosshaircolor_a", "cl_crosshairoutline_r", "cl_crosshairoutline_g", "cl_crosshairoutline_b",
        "cl_crosshairoutline_a", "cl_crosshairdot", "cl_crosshair_t", "cl_crosshair_recoil",
        "cl_crosshair_dynamic_spread_limit", "cl_crosshair_dynamic_splitdist",
        "cl_crosshair_dynamic_splitalpha_innermod", "cl_crosshair_dynamic_splitalpha_outermod",
        "cl_crosshair_dynamic_maxdist_splitratio", "cl_crosshair_screen_height", "cl_ironsight_dot_scale",
        "cl_ironsight_usecrosshaircolor"};
    // The default crosshair yields every convar of the table, 24 pairs.
    ASSERT_EQ(pairs.size(), 24u);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(pairs[i].first, names[i]) << i;
    const std::vector<std::string> values{"4", "7", "1", "4", "1", "0", "255", "0", "255", "0", "0", "0",
                                          "255", "0", "0", "0", "255", "3", "1", "0.3", "0", "1080", "1", "0"};
    EXPECT_EQ(values_of(pairs), values);

    auto words = values_of(crosshair_to_convars(Crosshair{}, true));
    // Indexes 13, 14, 15 and 23 are the four booleans (dot, T, recoil, iron-sight colour). The
    // second argument writes them as words instead of digits, and a negative gap keeps its sign
    // either way.
    for (size_t i : {13u, 14u, 15u, 23u}) EXPECT_EQ(words[i], "false") << i;
    Crosshair on;
    on.center_dot = on.t_style = on.follow_recoil = on.scope_dot_use_crosshair_color = true;
    on.gap = -3;
    auto on_words = values_of(crosshair_to_convars(on, true));
    auto on_digits = values_of(crosshair_to_convars(on, false));
    for (size_t i : {13u, 14u, 15u, 23u}) {
        EXPECT_EQ(on_words[i], "true") << i;
        EXPECT_EQ(on_digits[i], "1") << i;
    }
    EXPECT_EQ(on_digits[3], "-3");
}

TEST(CrosshairConvars, FormatConvarNumber) {
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1"},     {0.3f, "0.3"},    {0.25f, "0.25"},  {0.0f, "0"},     {2.5f, "2.5"},
        {0.456f, "0.46"}, {100.0f, "100"}, {10.5f, "10.5"},  {-1.5f, "-1.5"},
        {-0.001f, "-0"},  {-0.0f, "-0"},  // the sign stays: "-0.00" shortened
        {0.994f, "0.99"}, {0.996f, "1"},   {1e9f, "1000000000"},
        {0.125f, "0.12"}, {0.375f, "0.38"},  // exact ties go to the even digit on both targets
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    // At most two decimals are kept, and trailing zeros and a bare point are dropped: 0.456
    // becomes "0.46", 2.50 becomes "2.5" and 1.0 becomes "1".
    for (auto [v, want] : cases) EXPECT_EQ(format_convar_number(v), want) << v;
}

TEST(CrosshairConvars, CfgTextHas24LinesAndNoTrailingNewline) {
    Crosshair odd;
    odd.gap = -32768;
    odd.inner_split_alpha = 0.456f;
    for (const Crosshair& c : {Crosshair{}, odd}) {
        std::string text = crosshair_cfg_text(c);
        // Lines are joined by '\n' with none after the last, so 24 lines give 23 newlines; the
        // extreme gap -32768 and a three-decimal alpha do not change the count.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
        EXPECT_NE(text.back(), '\n');
    }
    EXPECT_TRUE(crosshair_cfg_text(Crosshair{}).starts_with("cl_crosshairstyle 4\ncl_crosshair_length 7\n"));
    EXPECT_TRUE(crosshair_cfg_text(Crosshair{}).ends_with("\ncl_ironsight_usecrosshaircolor 0"));
}

TEST(CrosshairConvars, ConsoleLinesFillUpToTheLimit) {
    auto sizes = [](const std::vector<std::string>& lines) {
        std::vector<size_t> out;
        for (const auto& l : lines) out.push_back(l.size());
        return out;
    };
    auto at200 = crosshair_console_lines(Crosshair{}, 200);
    // Commands joined by ';' fill each line up to the limit inclusive: at 200 the third line is
    // exactly 200 long, while at 199 the breaks fall earlier and the last line grows to 131.
    EXPECT_EQ(sizes(at200), (std::vector<size_t>{180, 178, 200, 89}));
    EXPECT_TRUE(at200[0].starts_with("cl_crosshairstyle 4;cl_crosshair_length 7;"));
    EXPECT_EQ(sizes(crosshair_console_lines(Crosshair{}, 199)), (std::vector<size_t>{180, 178, 158, 131}));
    // Every command is longer than the limit: one per line.
    auto tiny = crosshair_console_lines(Crosshair{}, 5);
    ASSERT_EQ(tiny.size(), 24u);
    // A command longer than the limit is still emitted whole, not cut.
    EXPECT_EQ(tiny[0], "cl_crosshairstyle 4");
}

// Passes a float through its text form, so the expected value keeps only the two decimals the
// writer emits.
float two_decimals(float v) { return std::stof(format_convar_number(v)); }

TEST(CrosshairConvars, RoundTripThroughConvars) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 500; ++i) {
        Crosshair c = test::random_crosshair(rng);
        Crosshair want = c;
        // Only split_size_ratio is expected to lose precision through the text; every other field
        // of the random crosshair must come back exactly, in both boolean spellings.
        want.split_size_ratio = two_decimals(c.split_size_ratio);
        for (bool words : {false, true}) {
            ConvarMap map;
            for (auto& [name, value] : crosshair_to_convars(c, words)) map[name] = value;
            EXPECT_EQ(crosshair_from_convars(map), want) << crosshair_cfg_text(c);
        }
    }
}

TEST(CrosshairConvars, ReadingClampsAndParsesValues) {
    // An empty map leaves every field at its default.
    EXPECT_EQ(crosshair_from_convars({}), Crosshair{});

    Crosshair c = crosshair_from_convars({{"cl_crosshairstyle", "12"},
                                          {"cl_crosshair_thickness", "40"},
                                          {"cl_crosshair_drawoutline", "5"},
                                          {"cl_crosshair_gap", "-5.5"}});
    // Out-of-range integers clamp to the field's limits (style 9, thickness 32, outline mode 2),
    // and fractions round half away from zero, so -5.5 becomes -6.
    EXPECT_EQ(c.style, 9);
    EXPECT_EQ(c.thickness, 32);
    EXPECT_EQ(c.outline_mode, 2);
    EXPECT_EQ(c.gap, -6);

    // Value text to the `length` field (default 7).
    const std::pair<const char*, int> lengths[] = {
        {"7.6", 8},   {"-2", 0},     {"300", 255},    {"\"4\"", 4},  {" \t\"12\" ", 12}, {"1e1", 10},
        {"+3", 3},    {".5", 1},     {"2.", 2},       {"inf", 255},  {"-Infinity", 0},   {"NaN", 0},
        {"1e400", 255}, {"1e-400", 0}, {"abc", 7},    {"", 7},       {"0x10", 7},        {"4 5", 7},
        {"+-3", 7},   {"1e", 7},     {"nan(1)", 7},   {".", 7},      {"\"\"", 7},
    };
    for (auto [text, want] : lengths) {
        EXPECT_EQ(crosshair_from_convars({{"cl_crosshair_length", text}}).length, want) << text;
    }
    // Gap clamps to the signed 16-bit range and screen height to the unsigned one; a split
    // distance of 200 is in range and kept.
    EXPECT_EQ(crosshair_from_convars({{"cl_crosshair_gap", "-1e400"}}).gap, -32768);
    EXPECT_EQ(crosshair_from_convars({{"cl_crosshair_gap", "40000"}}).gap, 32767);
    EXPECT_EQ(crosshair_from_convars({{"cl_crosshair_screen_height", "70000"}}).screen_height, 65535);
    EXPECT_EQ(crosshair_from_convars({{"cl_crosshair_dynamic_splitdist", "200"}}).split_distance, 200);

    // Only "1" and lowercase "true" count as true, even when quoted or padded; anything else,
    // including "2" and "TRUE", reads as false.
    const std::pair<const char*, bool> bools[] = {{"1", true},  {"true", true},   {"\"1\"", true}, {" true ", true},
                                                  {"0", false}, {"TRUE", false}, {"", false},     {"2", false}};
    for (auto [text, want] : bools) {
        EXPECT_EQ(crosshair_from_convars({{"cl_crosshairdot", text}}).center_dot, want) << text;
    }

    // Floats are taken as they are, without rounding or limits; not-a-number keeps the default.
    auto f = crosshair_from_convars({{"cl_crosshair_dynamic_splitalpha_innermod", "0.456"},
                                     {"cl_crosshair_dynamic_splitalpha_outermod", "-3"},
                                     {"cl_crosshair_dynamic_maxdist_splitratio", "nan"},
                                     {"cl_ironsight_dot_scale", "1e300"}});
    EXPECT_EQ(f.inner_split_alpha, 0.456f);
    EXPECT_EQ(f.outer_split_alpha, -3.0f);
    EXPECT_EQ(f.split_size_ratio, 0.0f);
    // 1e300 overflows a float and is stored as infinity instead of being rejected.
    EXPECT_TRUE(std::isinf(f.scope_dot_scale));

    // Names are looked up exactly.
    EXPECT_EQ(crosshair_from_convars({{"CL_CROSSHAIRSTYLE", "2"}}), Crosshair{});
}

TEST(CrosshairCommands, ParsesPastedText) {
    // Commands may be split by ';' or by newlines, names match here regardless of case, and quoted
    // values are unquoted.
    auto c = parse_crosshair_commands("cl_crosshairstyle 4;cl_crosshair_gap -2\nCL_CROSSHAIRDOT \"1\"");
    ASSERT_TRUE(c);
    Crosshair want;
    want.style = 4;
    want.gap = -2;
    want.center_dot = true;
    EXPECT_EQ(*c, want);

    // Text with no crosshair command, a name without a value, empty text and a name short of the
    // recognised prefix all give no result.
    EXPECT_FALSE(parse_crosshair_commands("bind \"mouse4\" \"+jump\""));
    EXPECT_FALSE(parse_crosshair_commands("cl_crosshairdot"));
    EXPECT_FALSE(parse_crosshair_commands(""));
    EXPECT_FALSE(parse_crosshair_commands("cl_crosshai 3"));

    // A recognised prefix that names no convar of the table still counts as found.
    auto unknown = parse_crosshair_commands("cl_crosshair_sniper_width 3");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, Crosshair{});
}

TEST(CrosshairCommands, WordsCommentsAndRepeats) {
    // Lines are split into words at whitespace. The '//' line and the commands that do not start
    // with a crosshair name are ignored, and words after a value are dropped.
    auto c = parse_crosshair_commands(
        "// my crosshair\r\n"
        "echo hi; bind x \"cl_crosshairsize 9\"\r\n"
        "\tcl_crosshair_length 3 extra words\r\n"
        "cl_crosshair_length 5\r\n"           // a later pair replaces an earlier one
        "cl_crosshaircolor_r \"12 34\"\r\n"   // cut at the space: "12
        "cl_crosshaircolor_b\u00a0200\n"      // no-break space separates words too
        "Cl_IronSight_UseCrosshairColor true");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->length, 5);
    // The opening quote left on "12 is stripped before parsing, giving 12.
    EXPECT_EQ(c->color[0], 12);
    EXPECT_EQ(c->color[2], 200);
    EXPECT_TRUE(c->scope_dot_use_crosshair_color);
    EXPECT_EQ(c->style, Crosshair{}.style);

    ConvarMap map;
    std::string_view segments[] = {"CL_CROSSHAIRSTYLE \"\"", "cl_crosshair", "cl_crosshairgap  2 ", "x y"};
    // Names are lowercased, a quoted empty value is kept as "", extra spaces around a value
    // vanish, and a lone name or a segment without the prefix is dropped. cl_crosshairgap is kept
    // even though it is not in the convar table.
    collect_crosshair_convars(map, segments);
    EXPECT_EQ(map, (ConvarMap{{"cl_crosshairstyle", ""}, {"cl_crosshairgap", "2"}}));
}

TEST(CrosshairPresets, SixInOrder) {
    auto presets = crosshair_presets();
    ASSERT_EQ(presets.size(), 6u);
    const char* names[] = {"Classic green", "Small yellow", "Cyan T", "Pink bold", "White dot", "Dynamic quad"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(presets[i].name, names[i]);
    // The first preset is exactly the default crosshair.
    EXPECT_EQ(presets[0].crosshair, Crosshair{});
    const Crosshair& cyan = presets[2].crosshair;
    EXPECT_EQ(cyan.color, (Rgba{0, 255, 255, 255}));
    EXPECT_TRUE(cyan.t_style);
    EXPECT_EQ(cyan.length, 6);
    EXPECT_EQ(cyan.gap, 3);
    const Crosshair& quad = presets[5].crosshair;
    EXPECT_EQ(quad.style, 7);
    EXPECT_EQ(quad.outline_mode, 0);
    EXPECT_EQ(quad.color, (Rgba{50, 250, 50, 255}));
}

TEST(CrosshairStyles, LabelsAndDynamicStyles) {
    EXPECT_EQ(crosshair_style_label(0), "Dynamic cross");
    EXPECT_EQ(crosshair_style_label(9), "Static quad");
    // Styles 0 to 9 have labels, and style 10 gets an empty string.
    EXPECT_EQ(crosshair_style_label(10), "");
    std::string dynamic;
    for (int s = 0; s < 12; ++s) dynamic += is_dynamic_style(static_cast<uint8_t>(s)) ? '1' : '0';
    // Styles 0, 1, 2, 5 and 7 are dynamic; all others up to 11 are not.
    EXPECT_EQ(dynamic, "111001010000");
}


TEST(CrosshairToml, StoredTableReadsByExactKeyWithDefaults) {
    // field_index matches keys exactly, with no case folding or trimming; gap sits at index 7 of
    // the spec.
    for (auto [key, index] : {std::pair{"style", 0}, {"gap", 7}, {"Style", -1}, {"gap ", -1}, {"", -1}}) {
        std::optional<size_t> i = record_spec<Crosshair>().field_index(key);
        EXPECT_EQ(i ? static_cast<int>(*i) : -1, index) << key;
    }

    // Absent keys keep the default crosshair's values, unknown keys are skipped, nothing is clamped.
    DocValue root;
    TomlParseError perr;
    ASSERT_TRUE(parse_toml_document("[crosshair]\ngap = -40\nunknown = \"x\"\n", root, perr));
    DocReader reader;
    Crosshair c;
    ASSERT_TRUE(read_fields(reader, root.entries.at(0).second, c));
    Crosshair want;
    want.gap = -40;
    EXPECT_EQ(c, want);

    // Where convar reading clamps a length of 300 to 255, a TOML length out of range makes
    // read_fields fail and record an error message.
    ASSERT_TRUE(parse_toml_document("[crosshair]\nlength = 300\n", root, perr));
    EXPECT_FALSE(read_fields(reader, root.entries.at(0).second, c));
    EXPECT_FALSE(reader.error.message.empty());
}

}  // namespace
}  // namespace qm
