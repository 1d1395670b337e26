/*
 * Tests the settings model, its TOML writer and reader, and the file loading and saving built on
 * them. A Config from default_config() goes to text through config_to_toml and comes back through
 * parse_config, which returns either a config or an error whose display shows a line, a column,
 * the source line and carets. load_config_from wraps parse_config: it falls back to the defaults,
 * keeps a rejected file aside as a ".bad" copy, and fills an optional notice and an optional
 * one-line report. A path that could not be read at load is remembered, and later save_config_to
 * calls for it are refused, so a test's load must come before the save it checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "settings/config.hpp"
#include "core/fs.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

using test::ScopedEnv;
using test::TempDir;

// The whole file save_config writes for default_config().
const char* const kDefaultFile = R"TOML([vibrance]
enabled = true
desktop_percent = 50
poll_ms = 250

[[vibrance.rules]]
exe = "cs2.exe"
percent = 80
enabled = true

[[games]]
id = "cs2"
name = "Counter-Strike 2"
steam_app_id = 730
paths = ["local/cfg"]
process = "cs2.exe"

[auto_restore]
enabled = false
links = []

[ui]
accent = [
    149,
    184,
    6,
]

[cs2]
crosshair_library = []
crosshair_in_cfg = false
preview_background = "map:de_dust2"

[cs2.crosshair]
style = 4
follow_recoil = false
center_dot = false
t_style = false
outline_mode = 1
color = [
    0,
    255,
    0,
    255,
]
outline_color = [
    0,
    0,
    0,
    255,
]
gap = 4
length = 7
thickness = 1
dynamic_spread_limit = 255
split_distance = 3
inner_split_alpha = 1.0
outer_split_alpha = 0.3
split_size_ratio = 0.0
screen_height = 1080
scope_dot_scale = 1.0
scope_dot_use_crosshair_color = false

[[cs2.scripts]]
name = "Rifle full buy"

[cs2.scripts.kind]
type = "buy"
items = [
    "ak47",
    "m4a1_silencer",
    "m4a1",
    "vesthelm",
    "defuser",
    "smokegrenade",
    "flashbang",
    "hegrenade",
    "molotov",
    "incgrenade",
]

[[cs2.scripts]]
name = "AWP buy"

[cs2.scripts.kind]
type = "buy"
items = [
    "awp",
    "vesthelm",
    "defuser",
    "flashbang",
    "smokegrenade",
]

[[cs2.scripts]]
name = "Eco nades"

[cs2.scripts.kind]
type = "buy"
items = [
    "flashbang",
    "smokegrenade",
    "vest",
]

[[cs2.scripts]]
name = "Volume"

[cs2.scripts.kind]
type = "toggle"
states = [
    "volume 0.1",
    "volume 0.35",
    "volume 0.7",
]

[[cs2.scripts]]
name = "Crosshair color"

[cs2.scripts.kind]
type = "toggle"
states = [
    "cl_crosshaircolor_r 0; cl_crosshaircolor_g 255; cl_crosshaircolor_b 0",
    "cl_crosshaircolor_r 0; cl_crosshaircolor_g 255; cl_crosshaircolor_b 255",
    "cl_crosshaircolor_r 255; cl_crosshaircolor_g 0; cl_crosshaircolor_b 255",
]

[[cs2.scripts]]
name = "Mute voice"

[cs2.scripts.kind]
type = "hold"
press = "voice_enable 0"
release = "voice_enable 1"

[[cs2.scripts]]
name = "Practice mode"

[cs2.scripts.kind]
type = "alias"
body = "sv_cheats 1; sv_infinite_ammo 1; ammo_grenade_limit_total 5; sv_grenade_trajectory_prac_pipreview 1; mp_roundtime_defuse 60; mp_freezetime 0; mp_buy_anywhere 1; mp_restartgame 1"

[[cs2.scripts]]
name = "GG"

[cs2.scripts.kind]
type = "chat"
message = "gg wp"
team = false

[cs2.server_picker]
enabled = false
blocked = []

[online]
api_url = "https://quellmark.app/quellmark/api.php"
update_url = "https://quellmark.app/quellmark/updates/latest.json"
auto_check_updates = true
)TOML";

// Turns the Result into a plain string so tests can compare text directly; a writer failure is
// recorded as a non-fatal test failure, and the test goes on.
std::string to_toml(const Config& c) {
    Result<std::string> r = config_to_toml(c);
    EXPECT_TRUE(r.ok());
    // On failure the error Result is not dereferenced; the empty string parses back to the
    // defaults, so later comparisons against an edited config still fail visibly.
    return r.ok() ? *r : std::string();
}

// The display of the reading error, or "ok".
std::string read_error(std::string_view text) {
    // ConfigParseResult carries either a config or an error; when the config is absent, the error
    // is taken to be set and its full multi-line display is returned for exact comparison.
    ConfigParseResult r = parse_config(text);
    if (r.config) return "ok";
    return r.error->display();
}

// The failure message carries the reader's display, so a failing round trip shows the line, column
// and reason instead of just false.
Config read_ok(std::string_view text) {
    ConfigParseResult r = parse_config(text);
    EXPECT_TRUE(r.config.has_value()) << (r.error ? r.error->display() : "");
    // A default Config is returned on failure so callers can keep comparing fields without
    // dereferencing an empty optional.
    return r.config ? *r.config : Config{};
}

// ---- model ----

TEST(ConfigModel, DefaultsAreFreshAndComplete) {
    // Two calls give equal values that share nothing: editing a's nested script and rule below
    // must leave b and any later default_config() unchanged.
    Config a = default_config();
    Config b = default_config();
    EXPECT_EQ(a, b);
    // These edits index element 0, so they depend on the defaults having at least one script and
    // one vibrance rule; the size checks below pin that.
    a.cs2.scripts[0].name = "changed";
    a.vibrance.rules[0].percent = 1;
    EXPECT_NE(a, b);
    // A fresh default_config() still equals the untouched copy, so edits to a returned value
    // cannot leak into later calls.
    EXPECT_EQ(default_config(), b);

    ASSERT_EQ(b.vibrance.rules.size(), 1u);
    EXPECT_EQ(b.vibrance.rules[0], (VibranceRule{"cs2.exe", 80, true}));
    ASSERT_EQ(b.games.size(), 1u);
    EXPECT_EQ(b.games[0], (GameDef{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "cs2.exe"}));
    EXPECT_TRUE(b.auto_restore.links.empty());
    EXPECT_TRUE(b.cs2.crosshair_library.empty());
    // The default script list is exactly build_script_templates(), so the templates and the script
    // tables in kDefaultFile must change together.
    EXPECT_EQ(b.cs2.scripts, build_script_templates());
    EXPECT_FALSE(b.ui.account.has_value());
    EXPECT_EQ(b.ui.accent, (Rgb{149, 184, 6}));
    // Only the scheme and the path suffix are checked, so the host part of either address can
    // change without breaking this test.
    EXPECT_TRUE(b.online.api_url.starts_with("https://") && b.online.api_url.ends_with("/quellmark/api.php"));
    EXPECT_TRUE(b.online.update_url.starts_with("https://") &&
                b.online.update_url.ends_with("/quellmark/updates/latest.json"));
}

TEST(ConfigModel, FindGameIsByteExact) {
    Config c = default_config();
    // Only the id's case differs from "cs2", and lookup by "cs2" finds nothing: find_game does not
    // fold case.
    c.games[0].id = "CS2";
    EXPECT_EQ(find_game(c, "cs2"), nullptr);
    // With the upper-case entry first and an exact "cs2" second, the lookup must return the second
    // entry, whose name is "second".
    c.games.push_back(GameDef{"cs2", "second", 1, {}, "x"});
    ASSERT_NE(find_game(c, "cs2"), nullptr);
    EXPECT_EQ(find_game(c, "cs2")->name, "second");
}

// The settings compare by every field of their records, byte for byte, and their lists by
// order and length (the autosave goes by it): each row differs from the first settings in
// one thing only.
TEST(ConfigModel, Equalities) {
    // An immediately invoked lambda lets base be const while it is built in steps from the
    // defaults.
    const Config base = [] {
        Config c = default_config();
        c.cs2.crosshair_library = {{"a", "CS-1"}, {"b", "CS-2"}};
        c.vibrance.rules = {{"cs2.exe", 80, true}};
        return c;
    }();
    struct Case {
        const char* name;
        std::vector<SavedCrosshair> library;
        VibranceRule rule;
        bool equal;
    };
    // Every row keeps all other settings at their defaults and changes one element of the library
    // or the rule; a row's equal flag is true only for the exact copy.
    const Case cases[] = {
        {"a copy", {{"a", "CS-1"}, {"b", "CS-2"}}, {"cs2.exe", 80, true}, true},
        {"the library reordered", {{"b", "CS-2"}, {"a", "CS-1"}}, {"cs2.exe", 80, true}, false},
        {"another name", {{"a", "CS-1"}, {"B", "CS-2"}}, {"cs2.exe", 80, true}, false},
        {"another code", {{"a", "CS-1"}, {"b", "CS-3"}}, {"cs2.exe", 80, true}, false},
        {"one crosshair fewer", {{"a", "CS-1"}}, {"cs2.exe", 80, true}, false},
        {"one crosshair more", {{"a", "CS-1"}, {"b", "CS-2"}, {"b", "CS-2"}}, {"cs2.exe", 80, true}, false},
        {"the program's case", {{"a", "CS-1"}, {"b", "CS-2"}}, {"CS2.exe", 80, true}, false},
        {"the percent", {{"a", "CS-1"}, {"b", "CS-2"}}, {"cs2.exe", 81, true}, false},
        {"enabled", {{"a", "CS-1"}, {"b", "CS-2"}}, {"cs2.exe", 80, false}, false},
    };
    // Each row starts from fresh defaults and replaces only the library and the rule list, so any
    // difference from base comes from the row alone.
    for (const Case& c : cases) {
        Config other = default_config();
        other.cs2.crosshair_library = c.library;
        other.vibrance.rules = {c.rule};
        // Both operand orders are checked, so a comparison that only looks one way, for example
        // over the shorter list, would show up here.
        EXPECT_EQ(base == other, c.equal) << c.name;
        EXPECT_EQ(other == base, c.equal) << c.name;
    }

    // contains_auto_restore_link compares all three fields: a missing account id is not a match
    // for 5, "X" is not "x", and an empty list contains nothing.
    AutoRestoreLink link{"cs2", "x", 5};
    std::vector<AutoRestoreLink> links = {link};
    EXPECT_TRUE(contains_auto_restore_link(links, link));
    EXPECT_FALSE(contains_auto_restore_link(links, AutoRestoreLink{"cs2", "x", std::nullopt}));
    EXPECT_FALSE(contains_auto_restore_link(links, AutoRestoreLink{"cs2", "X", 5}));
    EXPECT_FALSE(contains_auto_restore_link({}, link));
}

// Settings equality does not use plain float ==, under which NaN is never equal to itself: a copy
// holding a positive NaN in one field and a negative NaN in another still compares equal.
TEST(ConfigModel, NanFloatsCompareEqual) {
    Cs2Settings a = default_cs2_settings();
    a.crosshair.outer_split_alpha = std::numeric_limits<float>::quiet_NaN();
    a.crosshair.scope_dot_scale = -std::numeric_limits<float>::quiet_NaN();
    Cs2Settings b = a;
    EXPECT_EQ(a, b);
    Config ca = default_config();
    ca.cs2 = a;
    // clone_config gives the same result as a plain copy, NaN fields included.
    EXPECT_EQ(ca, clone_config(ca));
    // NaN is still unequal to a number, and numbers compare as numbers.
    b.crosshair.outer_split_alpha = 0.3f;
    // A NaN against 0.3 is still a difference, so NaN is not treated as a wildcard.
    EXPECT_NE(a, b);
    a.crosshair.scope_dot_scale = 0.0f;
    b = a;
    b.crosshair.scope_dot_scale = -0.0f;
    // 0.0 and -0.0 have different bits but compare equal, so the comparison is numeric, not
    // bytewise.
    EXPECT_EQ(a, b);
}

// ---- writer ----

TEST(ConfigWriter, DefaultLayoutIsByteExact) { EXPECT_EQ(to_toml(default_config()), kDefaultFile); }

// Every field away from its default, every list with more than one element, both script
// layouts: the whole written file is pinned in tests/data/settings.
Config every_field_changed() {
    // The config starts from Config's own construction, not default_config(), and each record is
    // then assigned whole, so every value in the pinned file comes from the lines below.
    Config c;
    // In order: enabled, desktop_percent, poll_ms, rules. The second rule's program name holds
    // double quotes, so the writer must escape them.
    c.vibrance = {false, 77, 1000, {{"cs2.exe", 90, false}, {"game \"x\".exe", 55, true}}};
    c.games = {GameDef{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "cs2.exe"},
               GameDef{"other", "\xC3\x96 name", 4294967295u, {"a/b", "c"}, "o.exe"}};
    // One link with an account id and one without, to cover both the written key and the key that
    // is left out.
    c.auto_restore = {true, {{"cs2", "20240101-120000-main", 7}, {"cs2", "s", std::nullopt}}};
    // The accent first, then an account id at the largest unsigned 32-bit value.
    c.ui = {{0, 255, 1}, 4294967295u};
    // The values are positional and follow the field order of [cs2.crosshair] in kDefaultFile: gap
    // gets -32768, the i16 minimum; inner and outer split alpha get 1e-30 and 0.1;
    // split_size_ratio gets 3.4e38, near the float maximum; scope_dot_scale gets NaN. Reordering
    // the struct's fields would silently move these values.
    c.cs2.crosshair = {2,     true, true, true, 2,      {1, 2, 3, 4},  {5, 6, 7, 8},
                       -32768, 20,  3,    0,    9,      1e-30f, 0.1f,          3.4e38f,
                       65535,  std::numeric_limits<float>::quiet_NaN(), true};
    // The second name holds a line break, which must be written as an escape inside a one-line
    // TOML string.
    c.cs2.crosshair_library = {{"a", "CSGO-1"}, {"b\nline", "CSGO-2"}};
    c.cs2.crosshair_in_cfg = true;
    // All five script kinds appear, with each key form: a key name, a present but empty key, and
    // no key.
    c.cs2.scripts = {Script{"Jump", AliasScript{"+jump"}, "MOUSE4"}, Script{"Say", ChatScript{"hi", true}, ""},
                     Script{"Buy", BuyScript{{"ak47", "vest"}}, std::nullopt},
                     Script{"Vol", ToggleScript{{"volume 0", "volume 1"}}, "F2"},
                     Script{"Hold", HoldScript{"+attack", "-attack"}, std::nullopt}};
    // Backslashes in the Windows path must be escaped in a basic TOML string and read back as
    // single characters.
    c.cs2.preview_background = "file:C:\\Users\\me\\shot.png";
    c.cs2.server_picker = {true, {"fra", "ams"}};
    // An empty update address is a value of its own and must stay empty, not fall back to the
    // default.
    c.online = {"http://localhost/api", "", false};
    return c;
}

TEST(ConfigWriter, EveryFieldChangedLayoutIsByteExact) {
    const Config c = every_field_changed();
    const std::string text = to_toml(c);
    // The expected text is read from the test data folder, so a change to the writer's layout
    // shows up as a difference from that file.
    Result<std::string> golden = read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/settings/every_field.toml"));
    ASSERT_TRUE(golden.ok()) << golden.error().display();
    EXPECT_EQ(text, *golden);
    // Reading the written text must give back the same config; this holds for the NaN field only
    // because equality treats NaN as equal to NaN.
    EXPECT_EQ(read_ok(text), c);
}

TEST(ConfigWriter, OptionalEmptyAndListLayouts) {
    Config c = default_config();
    // Emptied lists are written inline as "name = []" inside their parent's table instead of as
    // array-of-tables sections, and an empty root list has to come before the first table header.
    c.games.clear();
    c.vibrance.rules.clear();
    c.cs2.scripts.clear();
    c.cs2.crosshair_library = {{"Mine", "CSGO-abc"}};
    c.auto_restore.links = {{"cs2", "snap one", 42}, {"cs2", "snap two", std::nullopt}};
    c.ui.account = 123456;
    c.cs2.server_picker.blocked = {"fra"};
    std::string t = to_toml(c);
    // games = [] leads the file: a TOML key written after any [header] would belong to that table,
    // so root keys must be written first. rules = [] follows the scalar vibrance keys.
    EXPECT_TRUE(t.starts_with("games = []\n\n[vibrance]\nenabled = true\ndesktop_percent = 50\npoll_ms = 250\n"
                              "rules = []\n\n[auto_restore]\n"))
        << t;
    // The second link has no account id, so no account_id line is written, and the next section
    // follows right after its snapshot line.
    EXPECT_NE(t.find("[auto_restore]\nenabled = false\n\n[[auto_restore.links]]\ngame_id = \"cs2\"\n"
                     "snapshot = \"snap one\"\naccount_id = 42\n\n[[auto_restore.links]]\ngame_id = \"cs2\"\n"
                     "snapshot = \"snap two\"\n\n[ui]\n"),
              std::string::npos)
        << t;
    // "    6,\n]" ends the multi-line accent array, and account follows it only because it is set.
    // With the library non-empty, [cs2] holds no crosshair_library key; the library moves after
    // the crosshair table.
    EXPECT_NE(t.find("    6,\n]\naccount = 123456\n\n[cs2]\ncrosshair_in_cfg = false\nscripts = []\n"
                     "preview_background = \"map:de_dust2\"\n\n[cs2.crosshair]\n"),
              std::string::npos)
        << t;
    // The library entry becomes a [[cs2.crosshair_library]] section after [cs2.crosshair]; a
    // one-element blocked list is written inline on one line.
    EXPECT_NE(t.find("scope_dot_use_crosshair_color = false\n\n[[cs2.crosshair_library]]\nname = \"Mine\"\n"
                     "code = \"CSGO-abc\"\n\n[cs2.server_picker]\nenabled = false\nblocked = [\"fra\"]\n\n[online]\n"),
              std::string::npos)
        << t;
    EXPECT_TRUE(t.ends_with("auto_check_updates = true\n"));
}

// A script with a key writes name, kind, then key; one without keeps its kind table.
TEST(ConfigWriter, ScriptWithKey) {
    // After a [cs2.scripts.kind] header, every later key line would belong to that sub-table, so a
    // script with a key (even an empty one) must write its kind as dotted kind.* keys so that key
    // can follow; a script without a key keeps the sub-table form.
    Config c = default_config();
    c.cs2.scripts = {Script{"Jump", AliasScript{"+jump"}, "MOUSE4"}, Script{"Say", ChatScript{"hi", true}, ""},
                     Script{"Vol", ToggleScript{{"volume 0", "volume 1"}}, "F2"},
                     Script{"Plain", AliasScript{"x"}, std::nullopt}};
    std::string t = to_toml(c);
    EXPECT_NE(t.find("[[cs2.scripts]]\nname = \"Jump\"\nkind.type = \"alias\"\nkind.body = \"+jump\"\n"
                     "key = \"MOUSE4\"\n\n[[cs2.scripts]]\nname = \"Say\"\nkind.type = \"chat\"\n"
                     "kind.message = \"hi\"\nkind.team = true\nkey = \"\"\n\n[[cs2.scripts]]\nname = \"Vol\"\n"
                     "kind.type = \"toggle\"\nkind.states = [\n    \"volume 0\",\n    \"volume 1\",\n]\n"
                     "key = \"F2\"\n\n[[cs2.scripts]]\nname = \"Plain\"\n\n[cs2.scripts.kind]\ntype = \"alias\"\n"
                     "body = \"x\"\n\n[cs2.server_picker]"),
              std::string::npos)
        << t;
    // Both the dotted form and the sub-table form read back into the same scripts, empty key
    // included.
    EXPECT_EQ(read_ok(t).cs2.scripts, c.cs2.scripts);
}

TEST(ConfigWriter, PollIntervalBeyondTomlIntegersFailsTheWriter) {
    Config c = default_config();
    // TOML integers are signed 64-bit, so the largest u64 cannot be written, and the writer must
    // fail instead of emitting a number that no reader accepts.
    c.vibrance.poll_ms = std::numeric_limits<uint64_t>::max();
    Result<std::string> r = config_to_toml(c);
    ASSERT_FALSE(r.ok());
    // The failure is returned as an error Result with this exact message; SaveFailures relies on
    // it so the old file is left whole.
    EXPECT_EQ(r.error().display(), "out-of-range value for u64 type");
}

// ---- reader ----

TEST(ConfigReader, RoundTrip) {
    // The same kinds of edge values as the pinned file, applied on top of the defaults, so the
    // default scripts and games are round-tripped along with them.
    Config c = default_config();
    c.vibrance = {false, 77, 1000, {{"cs2.exe", 90, false}, {"game \"x\".exe", 55, true}}};
    c.games.push_back(GameDef{"other", "Ö name", 4294967295u, {"a/b", "c"}, "o.exe"});
    c.auto_restore = {true, {{"cs2", "20240101-120000-main", 7}, {"cs2", "s", std::nullopt}}};
    c.ui = {{0, 255, 1}, 4294967295u};
    c.cs2.crosshair.gap = -32768;
    c.cs2.crosshair.outer_split_alpha = 0.1f;
    c.cs2.crosshair.inner_split_alpha = 1e-30f;
    c.cs2.crosshair.split_size_ratio = 3.4e38f;
    c.cs2.crosshair.color = {1, 2, 3, 4};
    c.cs2.crosshair.screen_height = 65535;
    c.cs2.crosshair_library = {{"a", "CSGO-1"}, {"b\nline", "CSGO-2"}};
    c.cs2.crosshair_in_cfg = true;
    // A toggle with no states and a script with an empty name and empty hold commands must survive
    // the write and the read unchanged.
    c.cs2.scripts.push_back(Script{"Empty", ToggleScript{}, "F1"});
    c.cs2.scripts.push_back(Script{"", HoldScript{"", ""}, std::nullopt});
    c.cs2.preview_background = "file:C:\\Users\\me\\shot.png";
    c.cs2.server_picker = {true, {"fra", "ams"}};
    c.online = {"http://localhost/api", "", false};
    Config back = read_ok(to_toml(c));
    EXPECT_EQ(back, c);
    // Exact equality with 0.1f: the written decimal must read back to the same float value, not
    // merely a close one.
    EXPECT_EQ(back.cs2.crosshair.outer_split_alpha, 0.1f);
}

TEST(ConfigReader, NonFiniteFloatsRoundTrip) {
    Config c = default_config();
    // TOML has literals for nan and infinity, so both non-finite values can be written and read.
    c.cs2.crosshair.scope_dot_scale = std::numeric_limits<float>::quiet_NaN();
    c.cs2.crosshair.split_size_ratio = -std::numeric_limits<float>::infinity();
    Config back = read_ok(to_toml(c));
    // isnan is used because == never holds for NaN; the whole-config comparison on the next line
    // passes only because settings equality treats NaN as equal to NaN.
    EXPECT_TRUE(std::isnan(back.cs2.crosshair.scope_dot_scale));
    EXPECT_EQ(back, c);
}

TEST(ConfigReader, DefaultsForAbsentKeys) {
    // Empty text, comments, unknown root keys and unknown tables, even ones holding arrays of
    // inline tables, all give the defaults; unknown keys are skipped, not refused.
    EXPECT_EQ(read_ok(""), default_config());
    EXPECT_EQ(read_ok("# only a comment\n\nunknown = 1\n[whole.extra]\nx = [1, {a = 2}]\n"), default_config());

    Config ui = read_ok("[ui]\naccent = [10, 20, 30]\n");
    Config want = default_config();
    want.ui.accent = {10, 20, 30};
    EXPECT_EQ(ui, want);

    // Keys are case-sensitive: "Enabled" is a separate unknown key that is ignored, not a
    // duplicate of "enabled", so the text parses and enabled stays false.
    Config vib = read_ok("[vibrance]\nenabled = false\nEnabled = true\n");
    EXPECT_FALSE(vib.vibrance.enabled);
    EXPECT_EQ(vib.vibrance.desktop_percent, 50);
    EXPECT_EQ(vib.vibrance.poll_ms, 250u);
    // The fields that are left out of a present [vibrance] table take their own defaults, the rule
    // list included.
    EXPECT_EQ(vib.vibrance.rules, default_vibrance_settings().rules);

    EXPECT_EQ(read_ok("[vibrance]\nEnabled = false\n").vibrance.enabled, true);
    // An explicit empty list is kept empty by the reader; only load_config_from adds the default
    // rule again (see LoadRepairsRules).
    EXPECT_TRUE(read_ok("[vibrance]\nrules = []\n").vibrance.rules.empty());
    EXPECT_TRUE(read_ok("games = []\n").games.empty());
    // The reader checks only the u8 range, so 150 is accepted for a percent.
    EXPECT_EQ(read_ok("[vibrance]\ndesktop_percent = 150\n").vibrance.desktop_percent, 150);
    EXPECT_TRUE(read_ok("[cs2]\nscripts = []\n").cs2.scripts.empty());
    // A present [cs2] table without a scripts key still gets the template scripts.
    EXPECT_EQ(read_ok("[cs2]\ncrosshair_in_cfg = true\n").cs2.scripts, build_script_templates());

    // A present nested record takes its own defaults, not the parent's.
    Config cross = read_ok("[cs2.crosshair]\ngap = -3\ninner_split_alpha = 1\n");
    // A default-constructed Crosshair equals the one the reader builds, so the integer 1 given for
    // inner_split_alpha is read as the float 1.0, which is also that field's default.
    Crosshair want_cross;
    want_cross.gap = -3;
    EXPECT_EQ(cross.cs2.crosshair, want_cross);
    EXPECT_EQ(cross.cs2.scripts, build_script_templates());
}

TEST(ConfigReader, ShapesAndForms) {
    // Records also take array form, read by position. Longer arrays drop their extra elements
    // here: accent [1, 2, 3, 4] keeps three, and a three-element library entry keeps name and
    // code. Unknown keys such as note are skipped. A script may be written as [name, [tag,
    // fields...], key].
    Config c = read_ok(
        "[ui]\naccent = [1, 2, 3, 4]\n"
        "[[auto_restore.links]]\ngame_id = \"cs2\"\nsnapshot = \"s\"\n"
        "[cs2]\ncrosshair_library = [[\"one\", \"CS-1\"], [\"two\", \"CS-2\", \"ignored\"]]\n"
        "scripts = [\n"
        "  {name = 'b', kind = {type = \"buy\", items = [], note = 1}},\n"
        "  {name = 'k', kind = {type = \"alias\", body = \"x\"}, key = ''},\n"
        "  ['arr', ['hold', 'p', 'r'], 'MOUSE5'],\n"
        "]\n"
        "server_picker = [true]\n"
        "crosshair = [2, true]\n");
    EXPECT_EQ(c.ui.accent, (Rgb{1, 2, 3}));
    ASSERT_EQ(c.auto_restore.links.size(), 1u);
    // A link whose table has no account_id reads as nullopt.
    EXPECT_FALSE(c.auto_restore.links[0].account_id.has_value());
    EXPECT_EQ(c.cs2.crosshair_library, (std::vector<SavedCrosshair>{{"one", "CS-1"}, {"two", "CS-2"}}));
    ASSERT_EQ(c.cs2.scripts.size(), 3u);
    // A buy script with an empty items list equals a default BuyScript, and a script table without
    // a key line has no key.
    EXPECT_EQ(c.cs2.scripts[0], (Script{"b", BuyScript{}, std::nullopt}));
    EXPECT_EQ(c.cs2.scripts[1], (Script{"k", AliasScript{"x"}, ""}));
    EXPECT_EQ(c.cs2.scripts[2], (Script{"arr", HoldScript{"p", "r"}, "MOUSE5"}));
    EXPECT_TRUE(c.cs2.server_picker.enabled);
    // server_picker = [true] fills only the first field; blocked is not given and comes back
    // empty.
    EXPECT_TRUE(c.cs2.server_picker.blocked.empty());
    EXPECT_EQ(c.cs2.crosshair.style, 2);
    EXPECT_TRUE(c.cs2.crosshair.follow_recoil);
    // crosshair = [2, true] sets only style and follow_recoil; length keeps its default of 7.
    EXPECT_EQ(c.cs2.crosshair.length, 7);
}

TEST(ConfigReader, Toml11FeaturesAndLineEnds) {
    // A leading UTF-8 byte order mark, CRLF line ends, the \x and \e string escapes, inline tables
    // spread over lines with a trailing comma, quoted and non-ASCII quoted keys, and local
    // date-times and times are all accepted.
    Config c = read_ok(
        "\xEF\xBB\xBF[cs2]\r\npreview_background = \"\\x41\\e\"\r\n"
        "server_picker = {\r\n  enabled = true,\r\n  blocked = [\"a\"],\r\n}\r\n"
        "[online]\n\"quoted key\" = 1970-01-01T12:30\n'é' = 07:32\n");
    // The escapes \x41 and \e become "A" and the escape byte 0x1b.
    EXPECT_EQ(c.cs2.preview_background, "A\x1b");
    EXPECT_TRUE(c.cs2.server_picker.enabled);
}

// One input and the exact display its error must give; a null display means that only the start of
// the message is checked.
struct ErrorCase {
    const char* input;
    const char* display;
};

TEST(ConfigReader, ErrorTable) {
    // Each display has four parts: a header "TOML parse error at line L, column C", a gutter line,
    // the offending source line under its number, and a caret line spanning the value, followed by
    // the message. Records that miss a field put the carets on the table header or inline table
    // that should have held it. Variant arrays are strict about their length, while record arrays
    // reject only arrays that are too short.
    const ErrorCase cases[] = {
        // Record errors, placed on the offending value.
        {"[[vibrance.rules]]\nexe = \"a\"\npercent = 3\n",
         "TOML parse error at line 1, column 1\n  |\n1 | [[vibrance.rules]]\n  | ^^^^^^^^^^^^^^^^^^\n"
         "missing field `enabled`\n"},
        {"[vibrance]\nrules = [{exe = \"a\", percent = 300, enabled = true}]\n",
         "TOML parse error at line 2, column 32\n  |\n2 | rules = [{exe = \"a\", percent = 300, enabled = true}]\n"
         "  |                                ^^^\ninvalid value: integer `300`, expected u8\n"},
        {"[[games]]\nname = \"n\"\nsteam_app_id = 1\npaths = []\n",
         "TOML parse error at line 1, column 1\n  |\n1 | [[games]]\n  | ^^^^^^^^^\nmissing field `id`\n"},
        {"games = [{id = \"a\", name = \"n\", steam_app_id = 1, paths = []}]\n",
         "TOML parse error at line 1, column 10\n  |\n1 | games = [{id = \"a\", name = \"n\", steam_app_id = 1, paths = []}]\n"
         "  |          ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\nmissing field `process`\n"},
        {"[[auto_restore.links]]\ngame_id = \"cs2\"\nsnapshot = \"s\"\naccount_id = -1\n",
         "TOML parse error at line 4, column 14\n  |\n4 | account_id = -1\n  |              ^^\n"
         "invalid value: integer `-1`, expected u32\n"},
        {"[ui]\naccent = [1, 2]\n",
         "TOML parse error at line 2, column 10\n  |\n2 | accent = [1, 2]\n  |          ^^^^^^\n"
         "invalid length 2, expected an array of length 3\n"},
        {"[cs2.crosshair]\nlength = 7.5\n",
         "TOML parse error at line 2, column 10\n  |\n2 | length = 7.5\n  |          ^^^\n"
         "invalid type: floating point `7.5`, expected u8\n"},
        {"[cs2.crosshair]\ngap = 40000\n",
         "TOML parse error at line 2, column 7\n  |\n2 | gap = 40000\n  |       ^^^^^\n"
         "invalid value: integer `40000`, expected i16\n"},
        {"ui = 5\n",
         "TOML parse error at line 1, column 6\n  |\n1 | ui = 5\n  |      ^\n"
         "invalid type: integer `5`, expected struct UiSettings\n"},
        {"[cs2]\ncrosshair_library = [[\"only name\"]]\n",
         "TOML parse error at line 2, column 22\n  |\n2 | crosshair_library = [[\"only name\"]]\n"
         "  |                      ^^^^^^^^^^^^^\ninvalid length 1, expected struct SavedCrosshair with 2 elements\n"},
        {"[[cs2.scripts]]\nname = \"x\"\n[cs2.scripts.kind]\ntype = \"Hold\"\n",
         "TOML parse error at line 4, column 8\n  |\n4 | type = \"Hold\"\n  |        ^^^^^^\n"
         "unknown variant `Hold`, expected one of `buy`, `toggle`, `hold`, `alias`, `chat`\n"},
        {"[[cs2.scripts]]\nname = \"x\"\n[cs2.scripts.kind]\ntype = \"hold\"\npress = \"a\"\n",
         "TOML parse error at line 3, column 1\n  |\n3 | [cs2.scripts.kind]\n  | ^^^^^^^^^^^^^^^^^^\n"
         "missing field `release`\n"},
        {"[[cs2.scripts]]\nname = \"x\"\nkind = {items = []}\n",
         "TOML parse error at line 3, column 8\n  |\n3 | kind = {items = []}\n  |        ^^^^^^^^^^^^\n"
         "missing field `type`\n"},
        {"[[cs2.scripts]]\nname = \"x\"\nkind = {type = 2}\n",
         "TOML parse error at line 3, column 16\n  |\n3 | kind = {type = 2}\n  |                ^\n"
         "invalid type: integer `2`, expected variant identifier\n"},
        {"[[cs2.scripts]]\nkind = {type = \"buy\", items = []}\n",
         "TOML parse error at line 1, column 1\n  |\n1 | [[cs2.scripts]]\n  | ^^^^^^^^^^^^^^^\nmissing field `name`\n"},
        {"[cs2]\nscripts = [[\"n\", [\"chat\", \"m\"], \"k\"]]\n",
         "TOML parse error at line 2, column 18\n  |\n2 | scripts = [[\"n\", [\"chat\", \"m\"], \"k\"]]\n"
         "  |                  ^^^^^^^^^^^^^\ninvalid length 1, expected struct variant ScriptKind::Chat with 2 elements\n"},
        {"[cs2]\nscripts = [[\"n\", [\"alias\", \"a\", \"b\"], \"k\"]]\n",
         "TOML parse error at line 2, column 18\n  |\n2 | scripts = [[\"n\", [\"alias\", \"a\", \"b\"], \"k\"]]\n"
         "  |                  ^^^^^^^^^^^^^^^^^^^\ninvalid length 2, expected 1 element in sequence\n"},
        {"[cs2]\nscripts = [[\"n\", [\"buy\", []]]]\n",
         "TOML parse error at line 2, column 12\n  |\n2 | scripts = [[\"n\", [\"buy\", []]]]\n"
         "  |            ^^^^^^^^^^^^^^^^^^\ninvalid length 2, expected struct Script with 3 elements\n"},
        {"[cs2]\nscripts = [{name = \"n\", kind = 3}]\n",
         "TOML parse error at line 2, column 32\n  |\n2 | scripts = [{name = \"n\", kind = 3}]\n"
         "  |                                ^\ninvalid type: integer `3`, expected internally tagged enum ScriptKind\n"},
        {"[cs2]\nscripts = {}\n",
         "TOML parse error at line 2, column 11\n  |\n2 | scripts = {}\n  |           ^^\n"
         "invalid type: map, expected a sequence\n"},
        {"[cs2]\npreview_background = true\n",
         "TOML parse error at line 2, column 22\n  |\n2 | preview_background = true\n  |                      ^^^^\n"
         "invalid type: boolean `true`, expected a string\n"},
        {"[online]\nauto_check_updates = \"yes\"\n",
         "TOML parse error at line 2, column 22\n  |\n2 | auto_check_updates = \"yes\"\n  |                      ^^^^^\n"
         "invalid type: string \"yes\", expected a boolean\n"},
        {"[cs2.crosshair]\nscope_dot_scale = \"1\"\n",
         "TOML parse error at line 2, column 19\n  |\n2 | scope_dot_scale = \"1\"\n  |                   ^^^\n"
         "invalid type: string \"1\", expected f32\n"},
        {"[ui]\naccent = 1979-05-27\n",
         "TOML parse error at line 2, column 10\n  |\n2 | accent = 1979-05-27\n  |          ^^^^^^^^^^\n"
         "invalid type: date, expected an array of length 3\n"},
        // A multi-line value shows carets only on its first line.
        {"[cs2]\nserver_picker = {\n  enabled = true,\n  blocked = 1,\n}\n",
         "TOML parse error at line 4, column 13\n  |\n4 |   blocked = 1,\n  |             ^\n"
         "invalid type: integer `1`, expected a sequence\n"},
        {"[vibrance]\nrules = [\n  1,\n]\n",
         "TOML parse error at line 3, column 3\n  |\n3 |   1,\n  |   ^\ninvalid type: integer `1`, expected struct VibranceRule\n"},
        {"[cs2]\nserver_picker = 1\ncrosshair = [\n  4,\n  1,\n]\n",
         "TOML parse error at line 2, column 17\n  |\n2 | server_picker = 1\n  |                 ^\n"
         "invalid type: integer `1`, expected struct ServerPickerSettings\n"},
        // The first failure in document order wins.
        {"[ui]\naccent = 1\n[vibrance]\nenabled = 1\n",
         "TOML parse error at line 2, column 10\n  |\n2 | accent = 1\n  |          ^\n"
         "invalid type: integer `1`, expected an array of length 3\n"},
        {"[vibrance]\nenabled = 1\n[ui]\naccent = 1\n",
         "TOML parse error at line 2, column 11\n  |\n2 | enabled = 1\n  |           ^\ninvalid type: integer `1`, expected a boolean\n"},
        {"[vibrance]\npoll_ms = \"x\"\ndesktop_percent = 1000\n",
         "TOML parse error at line 2, column 11\n  |\n2 | poll_ms = \"x\"\n  |           ^^^\n"
         "invalid type: string \"x\", expected u64\n"},
        // Column counts characters, carets count bytes.
        {"[[games]]\nname = \"Grüße\"\nid = 1\n",
         "TOML parse error at line 3, column 6\n  |\n3 | id = 1\n  |      ^\ninvalid type: integer `1`, expected a string\n"},
        {"[[cs2.crosshair_library]]\nname = \"é\"\ncode = \"€\"\nx = [\"ä\", 1]\n[[cs2.crosshair_library]]\nname = 2\n",
         "TOML parse error at line 6, column 8\n  |\n6 | name = 2\n  |        ^\ninvalid type: integer `2`, expected a string\n"},
        {"[cs2]\npreview_background = \"€€\"\nscripts = [{ name = \"€\", kind = 1 }]\n",
         "TOML parse error at line 3, column 33\n  |\n3 | scripts = [{ name = \"€\", kind = 1 }]\n"
         "  |                                 ^\ninvalid type: integer `1`, expected internally tagged enum ScriptKind\n"},
        // What TOML 1.1.0 refuses.
        {"[cs2.crosshair]\nscope_dot_scale = 0x1.8p1\n",
         "TOML parse error at line 2, column 19\n  |\n2 | scope_dot_scale = 0x1.8p1\n  |                   ^\n"
         "hexadecimal floating-point values are not allowed\n"},
        {"[online]\nauto+check = true\n",
         "TOML parse error at line 2, column 5\n  |\n2 | auto+check = true\n  |     ^\n"
         "'+' is not allowed in a bare key; quote the key\n"},
        {"[ui]\nnäme = 1\n",
         "TOML parse error at line 2, column 2\n  |\n2 | näme = 1\n  |  ^\n"
         "non-ASCII characters are not allowed in a bare key; quote the key\n"},
        {"x = {a = 1, b = [\"\\\"]\", {c = 2}], 'd' = '''\n]'''}\n[ö]\n",
         "TOML parse error at line 3, column 2\n  |\n3 | [ö]\n  |  ^\n"
         "non-ASCII characters are not allowed in a bare key; quote the key\n"},
        {"[\"ö\"]\nx = 1\n[ö.y]\n",
         "TOML parse error at line 3, column 2\n  |\n3 | [ö.y]\n  |  ^\n"
         "non-ASCII characters are not allowed in a bare key; quote the key\n"},
        // A violation before a syntax error is reported first; one after it is not.
        {"é = 1\nbroken\n",
         "TOML parse error at line 1, column 1\n  |\n1 | é = 1\n  | ^\n"
         "non-ASCII characters are not allowed in a bare key; quote the key\n"},
    };
    // The whole display is compared, so a change to the column count, the caret width or the
    // message wording fails the row that shows it.
    for (const ErrorCase& c : cases) EXPECT_EQ(read_error(c.input), c.display) << c.input;

    ConfigParseResult after = parse_config("a = \nb+c = 1\n");
    ASSERT_TRUE(after.error);
    EXPECT_EQ(after.error->line, 1u);
}

// Each input places the same non-ASCII character where the grammar only allows white space or the
// start of a key; the reader must turn this into an ordinary parse error with the line, the column
// and the character's code point.
TEST(ConfigReader, CharactersTheLibraryCantTestAreErrorsNotUndefinedBehaviour) {
    // U+02A5 ("\xCA\xA5") where white space may stand.
    const ErrorCase cases[] = {
        {"[cs2]\ncrosshair_in_cfg = true \xCA\xA5\n",
         "TOML parse error at line 2, column 25\n  |\n2 | crosshair_in_cfg = true \xCA\xA5\n  |                         ^\n"
         "unexpected character '\xCA\xA5' (U+02A5)\n"},
        {"\xCA\xA5",
         "TOML parse error at line 1, column 1\n  |\n1 | \xCA\xA5\n  | ^\n"
         "non-ASCII characters are not allowed in a bare key; quote the key\n"},
        {"x = [1, \xCA\xA5]\n",
         "TOML parse error at line 1, column 9\n  |\n1 | x = [1, \xCA\xA5]\n  |         ^\nunexpected character '\xCA\xA5' (U+02A5)\n"},
        {"[online]\napi_url = \"\"\"a\\\n  \xEF\xB9\x90\"\"\"\n",
         "TOML parse error at line 3, column 3\n  |\n3 |   \xEF\xB9\x90\"\"\"\n  |   ^\nunexpected character '\xEF\xB9\x90' (U+FE50)\n"},
        // A syntax error before it is still the one reported.
        {"a = = 1\n\xCA\xA5\n", nullptr},
    };
    // A row without a display is the syntax-error-first case, where only the reported line is
    // pinned.
    for (const ErrorCase& c : cases) {
        if (c.display) {
            EXPECT_EQ(read_error(c.input), c.display) << c.input;
        } else {
            EXPECT_TRUE(read_error(c.input).starts_with("TOML parse error at line 1,")) << read_error(c.input);
        }
    }
    // In strings and comments they are text.
    Config ok = read_ok("# \xCA\xA5 \xE3\x80\x81\n[online]\napi_url = \"\xCA\xA5\" # \xCA\xA5\nupdate_url = \"\"\"\n\xCA\xA5\\\n x\xCA\xA5\"\"\"\n");
    EXPECT_EQ(ok.online.api_url, "\xCA\xA5");
    EXPECT_EQ(ok.online.update_url, "\xCA\xA5x\xCA\xA5");

    // The settings file falls back with the usual notice.
    TempDir dir;
    dir.write("config.toml", "[ui]\naccent = \xCA\xA5\n");
    std::string notice;
    EXPECT_EQ(load_config_from(dir / "config.toml", &notice), default_config());
    // The notice starts with "ignoring invalid <path>: " and then the reader's own display, so its
    // header is checked here.
    EXPECT_TRUE(notice.starts_with("ignoring invalid " + path_display(dir / "config.toml") +
                                   ": TOML parse error at line 2, column 10\n"))
        << notice;
}

TEST(ConfigReader, LibraryMessagesKeepTheDisplayLayout) {
    // The library quotes the line break it stopped at; the message stays one line.
    const std::string shown = read_error("[cs2]\ncrosshair_in_cfg = tru\n");
    // The line break the reader stopped at is quoted as the two characters backslash and n, so it
    // does not split the message line.
    EXPECT_TRUE(shown.ends_with("expected 'true', saw 'tru\\n'\n")) << shown;
    // Five line ends: header, gutter, source line, caret line, message. A raw line break in the
    // quoted text would add a sixth.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 5) << shown;

    // Dates and times are named as the library names them.
    for (const auto& [value, name] : std::vector<std::pair<std::string, std::string>>{
             {"1979-05-27T07:32:00Z", "date-time"}, {"1979-05-27 07:32:00", "date-time"}, {"1979-05-27", "date"},
             {"07:32:00", "time"}}) {
        // Each form is given where a string is expected, so the message names the kind of value
        // found: date-time with an offset or without, date, or time.
        const std::string e = read_error("[online]\napi_url = " + value + "\n");
        EXPECT_TRUE(e.ends_with("\ninvalid type: " + name + ", expected a string\n")) << e;
    }
}

// ---- field lists ----

// Each field changed alone, in every record: the comparison sees it, and it survives a write
// and a read. A field left out of its record's list already fails to compile; a new field
// needs its row here.
TEST(ConfigFields, EachFieldIsComparedWrittenAndRead) {
    // A field name for SCOPED_TRACE and a captureless lambda, which converts to a plain function
    // pointer, that changes only that field.
    struct Edit {
        const char* field;
        void (*edit)(Config&);
    };
    const Edit edits[] = {
        {"vibrance.enabled", [](Config& c) { c.vibrance.enabled = false; }},
        {"vibrance.desktop_percent", [](Config& c) { c.vibrance.desktop_percent = 0; }},
        {"vibrance.poll_ms", [](Config& c) { c.vibrance.poll_ms = 1; }},
        {"vibrance.rules", [](Config& c) { c.vibrance.rules.push_back({"x.exe", 1, false}); }},
        {"vibrance.rules.exe", [](Config& c) { c.vibrance.rules[0].exe = "CS2.exe"; }},
        {"vibrance.rules.percent", [](Config& c) { c.vibrance.rules[0].percent = 81; }},
        {"vibrance.rules.enabled", [](Config& c) { c.vibrance.rules[0].enabled = false; }},
        {"games", [](Config& c) { c.games.clear(); }},
        {"games.id", [](Config& c) { c.games[0].id += "x"; }},
        {"games.name", [](Config& c) { c.games[0].name += "x"; }},
        {"games.steam_app_id", [](Config& c) { c.games[0].steam_app_id = 1; }},
        {"games.paths", [](Config& c) { c.games[0].paths.push_back("b"); }},
        {"games.process", [](Config& c) { c.games[0].process = "g.exe"; }},
        {"auto_restore.enabled", [](Config& c) { c.auto_restore.enabled = true; }},
        {"auto_restore.links", [](Config& c) { c.auto_restore.links.clear(); }},
        {"auto_restore.links.game_id", [](Config& c) { c.auto_restore.links[0].game_id += "x"; }},
        {"auto_restore.links.snapshot", [](Config& c) { c.auto_restore.links[0].snapshot += "x"; }},
        {"auto_restore.links.account_id", [](Config& c) { c.auto_restore.links[0].account_id = 0; }},
        {"ui.accent", [](Config& c) { c.ui.accent[2] = 7; }},
        {"ui.account", [](Config& c) { c.ui.account = 0; }},
        {"cs2.crosshair.style", [](Config& c) { c.cs2.crosshair.style = 0; }},
        {"cs2.crosshair.follow_recoil", [](Config& c) { c.cs2.crosshair.follow_recoil = true; }},
        {"cs2.crosshair.center_dot", [](Config& c) { c.cs2.crosshair.center_dot = true; }},
        {"cs2.crosshair.t_style", [](Config& c) { c.cs2.crosshair.t_style = true; }},
        {"cs2.crosshair.outline_mode", [](Config& c) { c.cs2.crosshair.outline_mode = 0; }},
        {"cs2.crosshair.color", [](Config& c) { c.cs2.crosshair.color[3] = 0; }},
        {"cs2.crosshair.outline_color", [](Config& c) { c.cs2.crosshair.outline_color[0] = 1; }},
        {"cs2.crosshair.gap", [](Config& c) { c.cs2.crosshair.gap = -4; }},
        {"cs2.crosshair.length", [](Config& c) { c.cs2.crosshair.length = 0; }},
        {"cs2.crosshair.thickness", [](Config& c) { c.cs2.crosshair.thickness = 0; }},
        {"cs2.crosshair.dynamic_spread_limit", [](Config& c) { c.cs2.crosshair.dynamic_spread_limit = 0; }},
        {"cs2.crosshair.split_distance", [](Config& c) { c.cs2.crosshair.split_distance = 0; }},
        {"cs2.crosshair.inner_split_alpha", [](Config& c) { c.cs2.crosshair.inner_split_alpha = 0.5f; }},
        {"cs2.crosshair.outer_split_alpha", [](Config& c) { c.cs2.crosshair.outer_split_alpha = 0.5f; }},
        {"cs2.crosshair.split_size_ratio", [](Config& c) { c.cs2.crosshair.split_size_ratio = 0.5f; }},
        {"cs2.crosshair.screen_height", [](Config& c) { c.cs2.crosshair.screen_height = 0; }},
        {"cs2.crosshair.scope_dot_scale", [](Config& c) { c.cs2.crosshair.scope_dot_scale = 0.5f; }},
        {"cs2.crosshair.scope_dot_use_crosshair_color",
         [](Config& c) { c.cs2.crosshair.scope_dot_use_crosshair_color = true; }},
        {"cs2.crosshair_library", [](Config& c) { c.cs2.crosshair_library.clear(); }},
        {"cs2.crosshair_library.name", [](Config& c) { c.cs2.crosshair_library[0].name = "other"; }},
        {"cs2.crosshair_library.code", [](Config& c) { c.cs2.crosshair_library[0].code = "CSGO-2"; }},
        {"cs2.crosshair_in_cfg", [](Config& c) { c.cs2.crosshair_in_cfg = true; }},
        {"cs2.scripts", [](Config& c) { c.cs2.scripts.pop_back(); }},
        {"cs2.scripts.key", [](Config& c) { c.cs2.scripts[0].key = "F1"; }},
        {"cs2.preview_background", [](Config& c) { c.cs2.preview_background = "map:de_mirage"; }},
        {"cs2.server_picker.enabled", [](Config& c) { c.cs2.server_picker.enabled = true; }},
        {"cs2.server_picker.blocked", [](Config& c) { c.cs2.server_picker.blocked = {"fra"}; }},
        {"online.api_url", [](Config& c) { c.online.api_url = "https://a/"; }},
        {"online.update_url", [](Config& c) { c.online.update_url = "https://u/"; }},
        {"online.auto_check_updates", [](Config& c) { c.online.auto_check_updates = false; }},
    };
    // Every record present once: a link and a library entry beside the defaults.
    Config base = default_config();
    // The link's account id is nullopt, so the account_id row (which sets 0) must tell "0" apart
    // from no id. The row edits index [0] of the links and of the library, so both need one entry.
    base.auto_restore.links = {{"cs2", "snap", std::nullopt}};
    base.cs2.crosshair_library = {{"mine", "CSGO-1"}};
    // The base must round-trip by itself, or every row below would fail for a reason that has
    // nothing to do with its field.
    const std::string base_text = to_toml(base);
    ASSERT_EQ(read_ok(base_text), base);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.field);
        Config c = base;
        e.edit(c);
        // Three checks per field: equality sees the change, the written text differs, and reading
        // the text gives the edited config back; a field the writer or reader skips fails one of
        // them.
        EXPECT_NE(c, base);
        const std::string text = to_toml(c);
        EXPECT_NE(text, base_text);
        const Config back = read_ok(text);
        EXPECT_EQ(back, c);
    }
}

// ---- load and save ----

struct RepairCase {
    // The vibrance rules given to repair_vibrance_rules and the list it must leave behind.
    std::vector<VibranceRule> in;
    std::vector<VibranceRule> out;
};

TEST(ConfigRepair, CsRuleComesFirst) {
    const VibranceRule cs2{"cs2.exe", 80, true};
    // Worked cases: an empty list gains {"cs2.exe", 80, true}; "CS2.EXE" matches regardless of
    // case and moves first, while the other rules keep their order. With two matches only the
    // first moves. Names with a leading or trailing space do not match, so the default rule is put
    // in front. A match already in first place is left as it is.
    const RepairCase cases[] = {
        {{}, {cs2}},
        {{{"a.exe", 1, true}, {"CS2.EXE", 60, false}}, {{"CS2.EXE", 60, false}, {"a.exe", 1, true}}},
        {{{"a.exe", 1, true}, {"cs2.exe", 90, true}, {"Cs2.exe", 70, true}},
         {{"cs2.exe", 90, true}, {"a.exe", 1, true}, {"Cs2.exe", 70, true}}},
        {{{" cs2.exe", 50, true}}, {cs2, {" cs2.exe", 50, true}}},
        {{{"cs2.exe ", 50, true}, {"b", 2, false}}, {cs2, {"cs2.exe ", 50, true}, {"b", 2, false}}},
        {{{"cS2.exE", 5, false}, {"x", 1, true}}, {{"cS2.exE", 5, false}, {"x", 1, true}}},
    };
    for (const RepairCase& c : cases) {
        std::vector<VibranceRule> rules = c.in;
        // The list is repaired in place, so a copy of the case input is passed.
        repair_vibrance_rules(rules);
        EXPECT_EQ(rules, c.out);
    }
}

TEST(ConfigFile, MissingEmptyAndUnreadable) {
    TempDir dir;
    std::string notice;
    // A missing file gives the defaults with no notice, and loading does not create the file.
    EXPECT_EQ(load_config_from(dir / "config.toml", &notice), default_config());
    EXPECT_EQ(notice, "");
    EXPECT_FALSE(path_exists(dir / "config.toml"));

    dir.write("config.toml", "");
    // An empty file reads as the defaults and is not kept aside as a .bad copy.
    EXPECT_EQ(load_config_from(dir / "config.toml", &notice), default_config());
    EXPECT_EQ(notice, "");
    EXPECT_FALSE(path_exists(dir / "config.toml.bad"));

    // Not UTF-8: the defaults without a notice, but the file is kept aside.
    dir.write("config.toml", "[ui]\naccent = [1, 2, 3]\nname = \"\xff\"\n");
    // Text that is not UTF-8 is copied to config.toml.bad byte for byte, but the notice stays
    // empty.
    EXPECT_EQ(load_config_from(dir / "config.toml", &notice), default_config());
    EXPECT_EQ(notice, "");
    EXPECT_EQ(dir.read("config.toml.bad"), "[ui]\naccent = [1, 2, 3]\nname = \"\xff\"\n");
}

TEST(ConfigFile, RejectedFileIsKeptAsBadWithNotice) {
    TempDir dir;
    std::filesystem::path p = dir / "config.toml";
    // A .bad copy left from before is overwritten by the newly rejected file.
    dir.write("config.toml.bad", "older copy");
    dir.write("config.toml", "[ui]\naccent = [1, 2]\n");
    std::string notice;
    Config c = load_config_from(p, &notice);
    EXPECT_EQ(c, default_config());
    // The notice holds the reader's full display and ends with a blank line.
    EXPECT_EQ(notice, "ignoring invalid " + path_display(p) +
                          ": TOML parse error at line 2, column 10\n  |\n2 | accent = [1, 2]\n  |          ^^^^^^\n"
                          "invalid length 2, expected an array of length 3\n\n");
    EXPECT_EQ(dir.read("config.toml.bad"), "[ui]\naccent = [1, 2]\n");
    // Loading leaves the rejected config.toml in place; only the copy is made.
    EXPECT_EQ(dir.read("config.toml"), "[ui]\naccent = [1, 2]\n");

    // A save afterwards replaces config.toml but leaves the copy.
    ASSERT_TRUE(save_config_to(p, c).ok());
    EXPECT_EQ(dir.read("config.toml.bad"), "[ui]\naccent = [1, 2]\n");

    dir.write("config.toml", "not toml");
    notice.clear();
    (void)load_config_from(p, &notice);
    EXPECT_TRUE(notice.starts_with("ignoring invalid " + path_display(p) + ": TOML parse error at line 1, column "));
    // The second rejected file replaces the copy again, so the .bad copy always holds the latest
    // rejected text.
    EXPECT_EQ(dir.read("config.toml.bad"), "not toml");
}

// A file that is there but not used is reported in one line for the window, naming the
// copy kept aside; a save refused because the file could not be read says why.
TEST(ConfigFile, FilesNotUsedAreReportedWithTheirReason) {
    TempDir dir;
    const std::filesystem::path p = dir / "config.toml";
    // The ending shared by the reports of files that were read but refused.
    const std::string kept = " - started with the default settings; the file is kept as " + path_display(dir / "config.toml.bad");
    const struct {
        const char* name;
        std::string text;
        std::string report;
        std::string notice_has = "";  // the standard error's notice keeps the reader's words
    } cases[] = {
        {"not TOML", "[ui]\naccent = [1, 2]\n",
         "ignoring invalid " + path_display(p) + ": line 2, column 10: invalid length 2, expected an array of length 3" + kept},
        {"not UTF-8", "name = \"\xff\"\n", "ignoring invalid " + path_display(p) + ": it is not UTF-8 text" + kept},
        // The window says what a number key takes, not the reader's type name ("expected u8").
        {"out of range", "[ui]\naccent = [300, 0, 0]\n",
         "ignoring invalid " + path_display(p) +
             ": line 2, column 11: 300 is not allowed here: it takes a whole number from 0 to 255" + kept,
         "invalid value: integer `300`, expected u8"},
        {"not a number", "[vibrance]\npoll_ms = \"fast\"\n",
         "ignoring invalid " + path_display(p) +
             ": line 2, column 11: \"fast\" is not allowed here: it takes a whole number from 0 to 18446744073709551615" +
             kept},
    };
    // The report is one line, "line L, column C: message" without the caret block. The notice
    // keeps the reader's wording, and the copy holds the refused text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("config.toml", c.text);
        std::string notice;
        std::optional<std::string> report;
        EXPECT_EQ(load_config_from(p, &notice, &report), default_config());
        EXPECT_EQ(report, c.report);
        EXPECT_NE(notice.find(c.notice_has), std::string::npos) << notice;
        EXPECT_EQ(dir.read("config.toml.bad"), c.text);
    }
    // Missing: nothing to report.
    std::filesystem::remove(p);
    // The report is set to a stale value first, so the check shows that a load of a missing file
    // resets it to nullopt and does not leave it as it was.
    std::optional<std::string> report = "stale";
    (void)load_config_from(p, nullptr, &report);
    EXPECT_EQ(report, std::nullopt);

    // There but unreadable (here a folder of that name): reported, and every save says why
    // it leaves the file alone.
    std::filesystem::create_directories(p);
    (void)load_config_from(p, nullptr, &report);
    // A path that exists but is a folder is read as a failure; its report says the defaults are
    // not saved over it.
    EXPECT_EQ(report, "couldn't read " + path_display(p) +
                          ": it is a folder, not a file - started with the default settings, which are not saved over it");
    // The save is refused, and its message gives the reason remembered from the load.
    const Status saved = save_config_to(p, default_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(), "writing " + path_display(p) +
                                           ": the file could not be read at start (it is a folder, not a file), so it is "
                                           "left as it was");
}

// A script's key goes into cfg lines and the key bindings: one that names no key (a hand-edited
// file) is dropped on reading, with a notice naming the script, and the rest of the file is used.
TEST(ConfigFile, AScriptKeyThatIsNoKeyNameIsDropped) {
    TempDir dir;
    const std::filesystem::path p = dir / "config.toml";
    // Four scripts: a key in lower case, a value with quotes and semicolons, F13, and no key at
    // all.
    dir.write("config.toml", R"([[cs2.scripts]]
name = "Jump"
kind = { type = "alias", body = "+jump" }
key = "mouse4"

[[cs2.scripts]]
name = "Quit"
kind = { type = "alias", body = "x" }
key = "x\"; quit ;\""

[[cs2.scripts]]
name = "Far"
kind = { type = "chat", message = "hi", team = false }
key = "F13"

[[cs2.scripts]]
name = "Plain"
kind = { type = "alias", body = "y" }
)");
    std::string notice;
    std::optional<std::string> report;
    const Config c = load_config_from(p, &notice, &report);
    ASSERT_EQ(c.cs2.scripts.size(), 4u);
    // Only the key is checked: the two bad ones become nullopt while the scripts keep their kind
    // and body, and the file is otherwise used as read.
    EXPECT_EQ(c.cs2.scripts[0].key, "MOUSE4");  // a key name in any case is made canonical
    EXPECT_EQ(c.cs2.scripts[1].key, std::nullopt);
    EXPECT_EQ(c.cs2.scripts[2].key, std::nullopt);  // the game may know it; the binds picture does not
    EXPECT_EQ(c.cs2.scripts[3].key, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<AliasScript>(c.cs2.scripts[1].kind));  // the script itself stays
    const std::string quit = "ignoring the key of script \"Quit\" in " + path_display(p) + ": it is not a key name";
    const std::string far = "ignoring the key of script \"Far\" in " + path_display(p) + ": it is not a key name";
    // The notice has one line per dropped key, each ending in a line break; the report joins the
    // same texts with "; ".
    EXPECT_EQ(notice, quit + "\n" + far + "\n");
    EXPECT_EQ(report, quit + "; " + far);
    // Dropping a key is not a rejection of the file, so no .bad copy is made.
    EXPECT_FALSE(path_exists(dir / "config.toml.bad"));
}

TEST(ConfigFile, KeysOfManyPartsAreRefusedWithNotice) {
    // 100,000 parts as a dotted key and as a table header (deep recursion and quadratic work
    // before); 64 parts still read, 65 do not.
    auto parts = [](size_t n) {
        // parts(n) builds "ui" followed by n - 1 copies of ".a", a key of n dotted parts;
        // parts(65) is one part over the limit.
        std::string k = "ui";
        for (size_t i = 1; i < n; ++i) k += ".a";
        return k;
    };
    TempDir dir;
    const std::filesystem::path p = dir / "config.toml";
    // Four rejected inputs: a root dotted key and a table header of 100,000 parts, an inline-table
    // key of 65 parts, and a header of 65 parts.
    for (const std::string& text : {"# settings\n" + parts(100000) + " = 1\n", "[" + parts(100000) + "]\nx = 1\n",
                                    "[ui]\nx = { " + parts(65) + " = 1 }\n", "[" + parts(65) + "]\n"}) {
        SCOPED_TRACE(text.substr(0, 40));
        dir.write("config.toml", text);
        std::string notice;
        EXPECT_EQ(load_config_from(p, &notice), default_config());
        EXPECT_TRUE(notice.starts_with("ignoring invalid " + path_display(p) + ": TOML parse error at line "));
        // Each is refused through the normal parse-error path, so the file is kept aside and the
        // notice states the 64-part limit.
        EXPECT_NE(notice.find("a key may have at most 64 dotted parts"), std::string::npos) << notice.substr(0, 300);
        EXPECT_EQ(dir.read("config.toml.bad"), text);
    }
    // 64 parts: the key is read (and ignored as unknown).
    std::string notice;
    // A 64-part header is within the limit; the table under ui is unknown and skipped, so the
    // defaults load with no notice.
    dir.write("config.toml", "[" + parts(64) + "]\nx = 1\n");
    EXPECT_EQ(load_config_from(p, &notice), default_config());
    EXPECT_EQ(notice, "");

    // Short keys still nest without end through inline tables: 250 of them (the library's
    // limit), each opening 64 levels, are refused at the converter's depth bound.
    std::string deep = "[ui]\nx = ";
    // Each of the 250 inline tables opens 64 levels through its dotted key, about 250 × 64 =
    // 16,000 levels in all, far past the converter's 1,024.
    for (int i = 0; i < 250; ++i) deep += "{ " + parts(64) + " = ";
    deep += "1";
    for (int i = 0; i < 250; ++i) deep += " }";
    deep += "\n";
    dir.write("config.toml", deep);
    EXPECT_EQ(load_config_from(p, &notice), default_config());
    EXPECT_NE(notice.find("values nested deeper than 1024 levels"), std::string::npos) << notice.substr(0, 300);
    EXPECT_EQ(dir.read("config.toml.bad"), deep);
}

TEST(ConfigFile, LoadRepairsRules) {
    TempDir dir;
    dir.write("config.toml", "[[vibrance.rules]]\nexe = \"a.exe\"\npercent = 1\nenabled = true\n"
                             "[[vibrance.rules]]\nexe = \"CS2.EXE\"\npercent = 60\nenabled = false\n");
    // The loaded rules are repaired: "CS2.EXE" matches regardless of case and moves first, with
    // its own percent and flag.
    Config c = load_config_from(dir / "config.toml", nullptr);
    EXPECT_EQ(c.vibrance.rules, (std::vector<VibranceRule>{{"CS2.EXE", 60, false}, {"a.exe", 1, true}}));
    dir.write("config.toml", "[vibrance]\nrules = []\n");
    // An empty list read from the file gets the default rules back on load, unlike parse_config
    // alone, which keeps it empty.
    EXPECT_EQ(load_config_from(dir / "config.toml", nullptr).vibrance.rules, default_vibrance_settings().rules);
}

TEST(ConfigFile, SaveThenLoad) {
    TempDir dir;
    // The parent folders do not exist yet; the save must create them.
    std::filesystem::path p = dir / "nested" / "Quellmark" / "config.toml";
    Config c = default_config();
    c.ui.account = 99;
    c.cs2.crosshair.outer_split_alpha = 0.3f;
    // Dropping the last template shows that the script list is saved as it is and not filled back
    // from the templates.
    c.cs2.scripts.pop_back();
    ASSERT_TRUE(save_config_to(p, c).ok());
    EXPECT_EQ(load_config_from(p, nullptr), c);
    c.ui.account.reset();
    ASSERT_TRUE(save_config_to(p, c).ok());
    // An unset account is left out of the file; the text holds no "account" at all.
    EXPECT_EQ(dir.read("nested/Quellmark/config.toml").find("account"), std::string::npos);
    EXPECT_EQ(load_config_from(p, nullptr), c);
}

// A settings file that exists but can't be read at start is never replaced by defaults,
// even once it becomes readable again.
TEST(ConfigFile, FileUnreadableAtLoadIsNeverSavedOver) {
    TempDir dir;
    std::filesystem::path p = dir / "config.toml";
    // The folder makes the load fail to read, the same as a file that cannot be opened.
    std::filesystem::create_directories(p);  // reading a folder fails like a locked file
    EXPECT_EQ(load_config_from(p, nullptr), default_config());
    std::filesystem::remove(p);
    dir.write("config.toml", "# the user's settings\n");
    // The path now holds a readable file, but the failed read at load is remembered for this path,
    // so the save is still refused.
    Status s = save_config_to(p, default_config());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().outer(), "writing " + path_display(p));
    // The user's file is unchanged after the refused save.
    EXPECT_EQ(dir.read("config.toml"), "# the user's settings\n");
    // A file that was simply missing is written as usual.
    EXPECT_TRUE(save_config_to(dir / "other.toml", default_config()).ok());
    (void)load_config_from(dir / "missing.toml", nullptr);
    EXPECT_TRUE(save_config_to(dir / "missing.toml", default_config()).ok());
}

TEST(ConfigFile, SaveFailures) {
    TempDir dir;
    // The file's name is taken by a folder: the write fails and says which file.
    std::filesystem::create_directories(dir / "a" / "config.toml");
    Status s = save_config_to(dir / "a" / "config.toml", default_config());
    ASSERT_FALSE(s.ok());
    // The error chain has two links: the outer "writing <path>" and the root reason.
    ASSERT_EQ(s.error().chain().size(), 2u) << s.error().display();
    EXPECT_EQ(s.error().chain()[0], "writing " + path_display(dir / "a" / "config.toml"));
    EXPECT_EQ(s.error().root(), "it is a folder, not a file");

    // The settings folder's name is taken by a file: the start says so, not that the file could
    // not be read (there is none), and so does every save, naming both.
    dir.write("b", "file");
    const std::string in_the_way = "a file named b is in the way of the folder " + path_display(dir / "b");
    std::optional<std::string> report;
    // The load report names the file that stands in the way of the folder, not a read failure of
    // config.toml.
    EXPECT_EQ(load_config_from(dir / "b" / "config.toml", nullptr, &report), default_config());
    EXPECT_EQ(report, "couldn't read " + path_display(dir / "b" / "config.toml") + ": " + in_the_way +
                          " - started with the default settings");
    s = save_config_to(dir / "b" / "config.toml", default_config());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), "writing " + path_display(dir / "b" / "config.toml") + ": " + in_the_way);
    // A path one folder deeper behind the same file reports the same folder b.
    s = save_config_to(dir / "b" / "deeper" / "config.toml", default_config());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), "writing " + path_display(dir / "b" / "deeper" / "config.toml") + ": " + in_the_way);

    // A failing writer leaves the old file whole.
    dir.write("c/config.toml", "old");
    Config big = default_config();
    big.vibrance.poll_ms = std::numeric_limits<uint64_t>::max();
    // The largest u64 poll interval makes the writer fail before anything is written, so the old
    // file keeps its text.
    s = save_config_to(dir / "c" / "config.toml", big);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(dir.read("c/config.toml"), "old");
}

// ---- settings folder ----

TEST(SettingsDir, FollowsAppData) {
    TempDir dir;
    ScopedEnv appdata("APPDATA", path_display(dir.path()));
    // The settings folder is a fixed subfolder of APPDATA, and config.toml sits inside it.
    EXPECT_EQ(settings_dir(), dir.path() / "Quellmark");
    EXPECT_EQ(config_path(), dir.path() / "Quellmark" / "config.toml");
}

TEST(SettingsDir, Migration) {
    TempDir dir;
    ScopedEnv appdata("APPDATA", path_display(dir.path()));

    // Only the former folder: it is moved.
    dir.write("Fernhollow/config.toml", "x = 1\n");
    // Only the former folder exists, so it is moved whole to the new name.
    migrate_legacy_settings_dir();
    EXPECT_FALSE(path_exists(dir / "Fernhollow"));
    EXPECT_EQ(dir.read("Quellmark/config.toml"), "x = 1\n");

    // Both exist: neither is touched.
    dir.write("Fernhollow/config.toml", "old\n");
    // When both folders exist, nothing is moved or merged, and both keep their contents.
    migrate_legacy_settings_dir();
    EXPECT_EQ(dir.read("Fernhollow/config.toml"), "old\n");
    EXPECT_EQ(dir.read("Quellmark/config.toml"), "x = 1\n");
}

TEST(SettingsDir, MigrationLeavesAFileInTheWay) {
    TempDir dir;
    ScopedEnv appdata("APPDATA", path_display(dir.path()));
    dir.write("Quellmark", "a file");
    dir.write("Fernhollow/config.toml", "x\n");
    // A file holding the new folder's name blocks the move; both entries stay as they are.
    migrate_legacy_settings_dir();
    EXPECT_EQ(dir.read("Quellmark"), "a file");
    EXPECT_EQ(dir.read("Fernhollow/config.toml"), "x\n");
    // The settings folder path is a file, so saving fails.
    EXPECT_FALSE(save_config(default_config()).ok());

    // A former path that is a file, not a folder, is not moved.
    TempDir other;
    ScopedEnv appdata2("APPDATA", path_display(other.path()));
    other.write("Fernhollow", "file");
    // A former path that is a file is not moved, and no new folder is created.
    migrate_legacy_settings_dir();
    EXPECT_FALSE(path_exists(other / "Quellmark"));
}

TEST(SettingsDir, LoadAndSaveUseTheSettingsFolder) {
    TempDir dir;
    // A non-ASCII APPDATA path, built with path_from_utf8, checks that the folder path keeps its
    // characters when load and save use it.
    ScopedEnv appdata("APPDATA", path_display(dir.path() / path_from_utf8("ünï")));
    // With no settings file yet, load_config gives the defaults in its config field.
    EXPECT_EQ(load_config().config, default_config());
    Config c = default_config();
    c.ui.accent = {1, 2, 3};
    ASSERT_TRUE(save_config(c).ok());
    // The save created the new folder under the non-ASCII path, and the next load reads the saved
    // accent back.
    EXPECT_TRUE(path_exists(dir / path_from_utf8("ünï") / "Quellmark" / "config.toml"));
    EXPECT_EQ(load_config().config, c);
}

}  // namespace
}  // namespace qm
