/*
 * Tests the relay list and the firewall script built from it. parse_relay_list reads a JSON
 * document of points of presence into locations sorted by region then description, drops unusable
 * entries and words each format error for the user. load_relay_list downloads it through an HTTP
 * client, caches the body under APPDATA and falls back to that cache. Ping helpers rank locations
 * by round trip time, firewall_script turns locations into PowerShell block rules written in ASCII
 * only, and the listing helpers read codes back from rule names.
 */
#include "servers/server_picker.hpp"

#include <gtest/gtest.h>

#include "online/fake_http.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

using test::ScopedEnv;
using test::TempDir;

// sto has one relay with a leading zero, ams and ams2 share a description, bad has no valid
// address, nogeo has neither name nor position, and the last code holds quotes and shell text.
const char* kDoc = R"json({"revision": 5, "extra": 1, "pops": {
  "sto": {"desc": "Stockholm (Kista)", "geo": [17.9, 59.4], "relays": [{"ipv4": "1.2.3.4", "port_range": [1, 2]}, {"ipv4": "01.2.3.4"}]},
  "ams": {"desc": "Amsterdam", "geo": [4.9, 52.3], "relays": [{"ipv4": "5.6.7.8"}, {"ipv4": "9.9.9.9"}]},
  "sha": {"desc": "Shanghai China", "geo": [121, 31], "relays": [{"ipv4": "10.0.0.1"}]},
  "iad": {"desc": "Sterling", "geo": [-77.4, 39], "relays": [{"ipv4": "10.0.0.2"}]},
  "ams2": {"desc": "Amsterdam", "geo": [4.9, 52.3], "relays": [{"ipv4": "10.0.0.3"}]},
  "bad": {"desc": "All bad", "relays": [{"ipv4": "256.1.1.1"}, {"ipv4": ""}]},
  "nogeo": {"relays": [{"ipv4": "10.0.0.4"}]},
  "x'; Remove-Item C:\\ -Recurse; '": {"desc": "Evil", "relays": [{"ipv4": "10.0.0.5"}]}
}})json";

// Collects the location codes in list order, so a whole ordering is checked in one assertion.
std::vector<std::string> codes(const RelayList& l) {
    std::vector<std::string> out;
    for (const RelayLocation& x : l.locations) out.push_back(x.code);
    return out;
}

TEST(RelayList, ParsesSortsByRegionThenDescriptionAndDropsUnusableLocations) {
    auto l = parse_relay_list(kDoc);
    ASSERT_TRUE(l) << l.error().display();
    EXPECT_EQ(l->revision, 5u);
    EXPECT_FALSE(l->cached);
    // Europe (Amsterdam twice in code order, Stockholm), North America, China, Africa; the
    // hostile code is left out.
    EXPECT_EQ(codes(*l), (std::vector<std::string>{"ams", "ams2", "sto", "iad", "sha", "nogeo"}));
    EXPECT_EQ(l->locations[2].relays, (std::vector<Ipv4>{{1, 2, 3, 4}}));  // the leading-zero address is skipped
    EXPECT_EQ(l->locations[4].region, Region::China);
    // A location without desc uses its code as name, and without a position it falls in Africa.
    EXPECT_EQ(l->locations[5].desc, "nogeo");
    EXPECT_EQ(l->locations[5].region, Region::Africa);
}

// A list of the wrong shape is refused in words a user reads, not the reader's names.
TEST(RelayList, InvalidDocumentsAreRefusedWithTheFormatError) {
    // Each document must fail with the shared prefix followed by a phrase naming the part that is
    // wrong.
    const struct {
        const char* doc;
        const char* says;
    } cases[] = {
        {R"({"revision": "5", "pops": {}})", "its revision number is not a whole number"},
        {R"({"revision": 5.0, "pops": {}})", "its revision number is not a whole number"},
        {R"({"revision": -1, "pops": {}})", "its revision number is not a whole number"},
        {R"({"pops": {}})", "its revision number is missing"},
        {R"({"revision": 5})", "its locations are missing"},
        {R"({"revision": 5, "pops": []})", "its locations are not in the expected form"},
        {R"({"revision": 1, "pops": {"a": 1}})", "location a is not in the expected form"},
        {R"({"revision": 1, "pops": {"a": {"desc": 1}}})", "the name of location a is not text"},
        {R"({"revision": 1, "pops": {"a": {"geo": ["x"]}}})", "the position of location a is not a list of numbers"},
        {R"({"revision": 1, "pops": {"a": {"relays": {}}}})", "the relays of location a are not a list"},
        {R"({"revision": 1, "pops": {"a": {"relays": [1]}}})", "a relay of location a is not in the expected form"},
        {R"({"revision": 1, "pops": {"a": {"relays": [{}]}}})", "a relay of location a has no address"},
        {R"({"revision": 1, "pops": {"a": {"relays": [{"ipv4": 1}]}}})", "a relay address of location a is not text"},
        {"[1]", "it is not a list of relay locations"},
        {"<html>", "it is not valid JSON (error at byte 1)"},
        {"", "it is not valid JSON (error at byte 1)"},
    };
    for (const auto& c : cases) {
        auto l = parse_relay_list(c.doc);
        ASSERT_FALSE(l) << c.doc;
        EXPECT_EQ(l.error().display(), std::string("unexpected relay list format: ") + c.says) << c.doc;
    }
    // The largest uint64 revision is accepted, and an empty pops object gives an empty list, not
    // an error.
    auto empty = parse_relay_list(R"({"revision": 18446744073709551615, "pops": {}})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->revision, UINT64_MAX);
    EXPECT_TRUE(empty->locations.empty());
}

TEST(RelayList, Ipv4TextMustBeStrictDottedDecimal) {
    // Only four decimal parts of 0 to 255 are accepted, with no leading zero, sign, space, prefix
    // or suffix.
    EXPECT_EQ(parse_ipv4("255.0.10.1"), (Ipv4{255, 0, 10, 1}));
    for (const char* bad : {"256.1.1.1", "1.2.3", "1.2.3.4.", "01.2.3.4", "1.2.3.4 ", "", "1..2.3", "1.2.3.4/8",
                            "0000000000001.2.3.4", "+1.2.3.4"})
        EXPECT_FALSE(parse_ipv4(bad)) << bad;
    EXPECT_EQ(format_ipv4({10, 0, 0, 255}), "10.0.0.255");
}

TEST(RelayList, RegionsFollowTheRulesAtTheirBounds) {
    struct Case {
        const char* desc;
        std::vector<double> geo;
        Region want;
    };
    // Cases at the rule edges: "China" in the description gives China whatever the position, but
    // lowercase "china" does not; no position or a single number gives Africa; at longitude -80,
    // latitude 12 is South America and 12.5 North America.
    for (const Case& c : std::vector<Case>{
             {"Beijing China", {0, 0}, Region::China},
             {"china", {10, 50}, Region::Europe},
             {"", {}, Region::Africa},
             {"", {10}, Region::Africa},
             {"", {100, -20}, Region::Asia},
             {"", {151, -33}, Region::Oceania},
             {"", {-80, 12}, Region::SouthAmerica},
             {"", {-80, 12.5}, Region::NorthAmerica},
             {"", {45, 10}, Region::MiddleEast},
             {"", {63, 20}, Region::Asia},
             {"", {30, 40}, Region::Europe},
         })
        EXPECT_EQ(region_of_pop(c.desc, c.geo), c.want) << c.desc << " " << (c.geo.empty() ? 0 : c.geo[0]);
    EXPECT_EQ(region_name(Region::MiddleEast), "Middle East");
}

// APPDATA points into the temp directory so the cache is written there; http records each request
// and answers with what reply or fail set last.
class RelayLoad : public ::testing::Test {
protected:
    TempDir tmp;
    ScopedEnv appdata{"APPDATA", path_display(tmp / "appdata")};
    test::FakeHttp http;
};

TEST_F(RelayLoad, ADownloadIsCachedAsReceivedAndUsedWhenTheNextDownloadFails) {
    // The body is saved as received, so the cache file equals kDoc byte for byte.
    http.reply(200, kDoc);
    auto l = load_relay_list(http);
    ASSERT_TRUE(l) << l.error().display();
    EXPECT_FALSE(l->cached);
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.requests()[0].url, "https://api.steampowered.com/ISteamApps/GetSDRConfig/v1/?appid=730");
    // 10485760 bytes is 10 MiB, the largest body the download accepts.
    EXPECT_EQ(http.requests()[0].max_body, 10485760u);
    EXPECT_EQ(tmp.read("appdata/Quellmark/sdr_config.json"), kDoc);

    // A body that is not a relay list counts as a failed download; the cache is kept.
    http.reply(200, R"({"revision": "x"})");
    l = load_relay_list(http);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->cached);
    // The six locations come from the cached kDoc.
    EXPECT_EQ(l->locations.size(), 6u);
    EXPECT_EQ(tmp.read("appdata/Quellmark/sdr_config.json"), kDoc);

    // An HTTP 503 also falls back to the cache.
    http.reply(503, "busy");
    EXPECT_TRUE(load_relay_list(http)->cached);
}

// Without a cached copy the download's failure is told once, inside the one sentence; a cache
// that can't be read says why.
TEST_F(RelayLoad, WithoutACacheTheDownloadErrorAndTheFileErrorAreShown) {
    http.fail("could not resolve host");
    auto l = load_relay_list(http);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().display(), "couldn't download the relay list (could not resolve host) and no cached copy exists");
    http.reply(503, "busy");
    l = load_relay_list(http);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().display(),
              "couldn't download the relay list (the server answered HTTP 503) and no cached copy exists");
    http.reply(200, R"({"revision": "x"})");
    l = load_relay_list(http);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().display(),
              "couldn't download the relay list (unexpected relay list format: its revision number is not a whole "
              "number) and no cached copy exists");

    // A folder at the cache path adds the reason it can't be read to the same sentence.
    std::filesystem::create_directories(relay_cache_path());
    http.fail("could not resolve host");
    l = load_relay_list(http);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().display(), "couldn't download the relay list (could not resolve host) and the cached copy can't "
                                   "be read: it is a folder, not a file");
    std::filesystem::remove(relay_cache_path());

    // An invalid cache gives its own format error.
    tmp.write("appdata/Quellmark/sdr_config.json", "not json");
    l = load_relay_list(http);
    ASSERT_FALSE(l);
    // A cache that exists but fails to parse reports its format error as the outer error.
    EXPECT_EQ(l.error().outer(), "unexpected relay list format");
}

TEST(RelayPing, TableKeysOrderAndHighPingSelection) {
    // Builds a Europe location with one loopback relay unless relays are given.
    auto loc = [](std::string code, std::vector<Ipv4> relays = {{127, 0, 0, 1}}) {
        return RelayLocation{std::move(code), "d", std::move(relays), Region::Europe};
    };
    std::vector<RelayLocation> locs = {loc("a"), loc("b"), loc("c"), loc("d")};
    PingTable t;
    // With no times recorded every location counts as high ping, and the order keeps list order.
    EXPECT_EQ(high_ping_codes(locs, t), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ping_order(locs, t), (std::vector<size_t>{0, 1, 2, 3}));
    // Each result lowers pending_pings by one, stopping at zero: three results against two
    // pending.
    t.pending_pings = 2;
    record_ping(t, "b", 120);
    record_ping(t, "c", std::nullopt);
    record_ping(t, "d", 121);
    EXPECT_EQ(t.pending_pings, 0u);  // never below 0
    record_ping(t, "a", 30);
    // A location that never answered gets UINT32_MAX, so it sorts after every answered one.
    EXPECT_EQ(ping_key(t, locs[2]), UINT32_MAX);
    // a at 30 and b at 120 are not high while d at 121 is; c without an answer is high too.
    EXPECT_EQ(high_ping_codes(locs, t), (std::vector<std::string>{"c", "d"}));
    // Sorted by ping key: a at 30, b at 120, d at 121, then c.
    EXPECT_EQ(ping_order(locs, t), (std::vector<size_t>{0, 1, 3, 2}));

    // Only the first two relays count; the better time wins.
    std::vector<Ipv4> asked;
    // Answers with the last octet as the time, or with nothing when it is 1, and records each
    // address asked.
    auto fake = [&](const Ipv4& a) -> std::optional<uint32_t> {
        asked.push_back(a);
        if (a[3] == 1) return std::nullopt;
        return a[3];
    };
    // Both answers count and the smaller, 25, wins.
    EXPECT_EQ(ping_location(loc("x", {{0, 0, 0, 30}, {0, 0, 0, 25}}), fake), 25u);
    asked.clear();
    // The first two relays both fail, and the third, which would answer 9, is never asked.
    EXPECT_EQ(ping_location(loc("x", {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 9}}), fake), std::nullopt);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(ping_location(loc("x", {{0, 0, 0, 1}, {0, 0, 0, 40}}), fake), 40u);
}

TEST(RelayPing, LoopbackAnswersOrIsUnavailable) {
    // Only 127.0.0.1: a datagram ICMP socket may not be allowed here, which reads as no answer.
    auto t = ping_relay({127, 0, 0, 1});
    // Any answer must come in under 900 ms; no answer at all is accepted too.
    if (t) { EXPECT_LT(*t, 900u); }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(FirewallScript, ExactTextForSelections) {
    // Every script stops at its first error and first removes all rules named with the program's
    // prefix, so each apply replaces the previous selection.
    const std::string head =
        "$ErrorActionPreference = 'Stop'\n"
        "Get-NetFirewallRule -DisplayName 'Quellmark block *' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\n";
    // With no locations the script only removes rules.
    EXPECT_EQ(*firewall_script({}), head);

    // The ASCII apostrophe, the two non-ASCII characters around best and the trailing newline are
    // all absent from the written description.
    std::vector<RelayLocation> locs = {
        {"fra", "Frankfurt's \xE2\x80\x98" "best\xE2\x80\x99 relays\n", {{1, 2, 3, 4}, {10, 0, 0, 1}, {255, 255, 255, 0}}, Region::Europe},
        {"sgp_2", "Singapore", {{8, 8, 4, 4}}, Region::Asia},
    };
    // Each location gives two rules with the same name, outbound then inbound, each listing all
    // its addresses.
    EXPECT_EQ(*firewall_script(locs),
              head +
                  "New-NetFirewallRule -DisplayName 'Quellmark block fra' -Description 'Quellmark: block Valve relays in "
                  "Frankfurts best relays' -Direction Outbound -Action Block -Profile Any -RemoteAddress "
                  "@('1.2.3.4','10.0.0.1','255.255.255.0') | Out-Null\n"
                  "New-NetFirewallRule -DisplayName 'Quellmark block fra' -Description 'Quellmark: block Valve relays in "
                  "Frankfurts best relays' -Direction Inbound -Action Block -Profile Any -RemoteAddress "
                  "@('1.2.3.4','10.0.0.1','255.255.255.0') | Out-Null\n"
                  "New-NetFirewallRule -DisplayName 'Quellmark block sgp_2' -Description 'Quellmark: block Valve relays in "
                  "Singapore' -Direction Outbound -Action Block -Profile Any -RemoteAddress @('8.8.4.4') | Out-Null\n"
                  "New-NetFirewallRule -DisplayName 'Quellmark block sgp_2' -Description 'Quellmark: block Valve relays in "
                  "Singapore' -Direction Inbound -Action Block -Profile Any -RemoteAddress @('8.8.4.4') | Out-Null\n");
}

TEST(FirewallScript, EveryByteIsAsciiSoNoCodePageReadsItDifferently) {
    // In the ANSI code page the second byte of "\xC3\x92" (0x92) is a closing quote.
    std::vector<RelayLocation> locs = {
        {"sto", "\xC3\x92; Start-Process calc.exe #", {{1, 2, 3, 4}}, Region::Europe},
        {"gru", "S\xC3\xA3o \xE2\x80\x98Paulo\xE2\x80\x99 \xE2\x80\x9Cx\xE2\x80\x9D \xF0\x9F\x98\x80", {{5, 6, 7, 8}},
         Region::SouthAmerica},
    };
    auto script = firewall_script(locs);
    ASSERT_TRUE(script);
    for (unsigned char c : *script) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    // Non-ASCII text becomes a parenthesised concatenation of quoted pieces and [char] codes, so
    // the semicolon and # stay inside a string.
    EXPECT_NE(script->find("-Description ('Quellmark: block Valve relays in '+[char]0x00D2+'; Start-Process calc.exe #') "
                           "-Direction Outbound"),
              std::string::npos)
        << *script;
    // Single quotes of every kind are dropped; other non-ASCII characters, double quotes
    // included, are [char] codes (an emoji as its two UTF-16 halves).
    EXPECT_NE(script->find("-Description ('Quellmark: block Valve relays in S'+[char]0x00E3+'o Paulo '+[char]0x201C+'x'+"
                           "[char]0x201D+' '+[char]0xD83D+[char]0xDE00) -Direction Inbound"),
              std::string::npos)
        << *script;

    // Plain text is one quoted string; text with a code to insert becomes a concatenation,
    // starting from '' when it opens with a code.
    EXPECT_EQ(ps_text("plain"), "'plain'");
    EXPECT_EQ(ps_text(""), "''");
    EXPECT_EQ(ps_text("\xC3\x92"), "(''+[char]0x00D2)");
    // Unlike in descriptions, ps_text keeps a single quote as [char]0x0027 and a newline as
    // [char]0x000A, while backslashes pass through as they are.
    EXPECT_EQ(ps_text("C:\\Users\\O'Brien\n"), "('C:\\Users\\O'+[char]0x0027+'Brien'+[char]0x000A)");
}

TEST(FirewallScript, HostileCodesAreRefused) {
    // Codes with quotes, spaces, newlines, $ or a backtick, the empty code and a 36-character code
    // are refused by is_safe_location_code, and firewall_script then returns no script.
    for (const char* code : {"a'b", "a\xE2\x80\x99; rm", "a b", "a\nb", "", "$(calc)", "a`b",
                             "abcdefghijklmnopqrstuvwxyz0123456789"}) {
        EXPECT_FALSE(is_safe_location_code(code)) << code;
        EXPECT_FALSE(firewall_script({{code, "d", {{1, 1, 1, 1}}, Region::Europe}})) << code;
    }
    // Nor do they survive the relay list.
    auto l = parse_relay_list(R"({"revision": 1, "pops": {"a'b": {"relays": [{"ipv4": "1.1.1.1"}]}, "ok-1": {"relays": [{"ipv4": "1.1.1.1"}]}}})");
    ASSERT_TRUE(l);
    ASSERT_EQ(l->locations.size(), 1u);
    EXPECT_EQ(l->locations[0].code, "ok-1");
}

TEST(FirewallListing, CodesComeFromPrefixedLinesSortedAndUnique) {
    // Surrounding whitespace is trimmed, and the prefix must be followed by a space before the
    // code.
    EXPECT_EQ(code_from_rule_name("  Quellmark block fra\t"), "fra");
    EXPECT_EQ(code_from_rule_name("Quellmark blockfra"), std::nullopt);
    EXPECT_EQ(code_from_rule_name("Other rule"), std::nullopt);
    // CRLF endings are handled, lines without the prefix or with invalid bytes are ignored, and
    // the set sorts and removes duplicates.
    EXPECT_EQ(codes_from_listing("Quellmark block sto\r\nQuellmark block ams\nQuellmark block sto\nnoise\n\xFF\n"),
              (std::set<std::string>{"ams", "sto"}));
    EXPECT_TRUE(codes_from_listing("").empty());
}

}  // namespace
}  // namespace qm
