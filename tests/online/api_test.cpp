/*
 * Tests the online API client over a scripted fake HTTP layer. It checks the requests the client
 * builds: method, trimmed URL, auth headers, sorted compact JSON body, time limits and body cap.
 * It checks how each reply or transport failure maps to an ApiError. It also checks the readers
 * for cloud records, payload files and saved sessions. The fixture makes a fresh client for every
 * call over one FakeHttp; a reply is scripted before each call and requests() records what was
 * sent, so last() is the latest call's request.
 */
#include <gtest/gtest.h>

#include "core/build_info.hpp"
#include "online/online.hpp"
#include "online/fake_http.hpp"

namespace qm {
namespace {

using nlohmann::json;

// Looks up a header by exact name. It returns "<absent>", never an empty string, when the header
// is missing, so a missing header can't pass for an empty one.
std::string header(const HttpRequest& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "<absent>";
}

class ApiTest : public ::testing::Test {
protected:
    test::FakeHttp http;
    ApiClient client(std::optional<std::string> token = std::nullopt) {
        // The address has spaces and a tab around it, so the URL checks below prove it is trimmed
        // before use.
        return new_api_client(" https://example.test/quellmark/api.php \t", std::move(token), http.factory());
    }
    HttpRequest last() { return http.requests().back(); }
    // When the result holds no ApiError, this records a test failure and returns a default
    // ApiError, so the caller's checks fail instead of std::get throwing.
    ApiError error_of(const auto& r) {
        EXPECT_TRUE(std::holds_alternative<ApiError>(r));
        return std::holds_alternative<ApiError>(r) ? std::get<ApiError>(r) : ApiError{};
    }
};

// The body has its keys in alphabetical order and no spaces, and the space inside the password is
// kept. A call without a token sends neither auth header.
TEST_F(ApiTest, RequestCarriesHeadersAndSortedCompactBody) {
    http.reply(200, R"({"ok":true,"token":"t","user":{"id":1,"username":"bob"},"expires_at":9})");
    auto s = api_login(client(), "bob", "pa ss", true);
    ASSERT_TRUE(std::holds_alternative<Session>(s));
    HttpRequest r = last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://example.test/quellmark/api.php");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "Authorization"), "<absent>");
    EXPECT_EQ(header(r, "X-Auth-Token"), "<absent>");
    EXPECT_EQ(r.body, R"({"action":"login","password":"pa ss","remember":true,"username":"bob"})");
    // The program's limits: 25 seconds for the whole call, connection included.
    EXPECT_EQ(r.connect_timeout, std::chrono::milliseconds(25000));
    EXPECT_EQ(r.total_timeout, std::chrono::milliseconds(25000));
    EXPECT_EQ(r.user_agent, "Quellmark/" + std::string(kRunningVersion));
    // 16u << 20 is 16777216, the cap the oversize message in the hostile test reports.
    EXPECT_EQ(r.max_body, 16u << 20);

    http.reply(200, R"({"ok":true})");
    // With a token, the client sends it twice: as a Bearer Authorization header and as
    // X-Auth-Token.
    ASSERT_TRUE(std::holds_alternative<Unit>(api_logout(client("s3cret"))));
    EXPECT_EQ(header(last(), "Authorization"), "Bearer s3cret");
    EXPECT_EQ(header(last(), "X-Auth-Token"), "s3cret");
}

// A blank search is left out and any other search is trimmed. With no kind, the kind member is
// left out. Newest is sent as "new" and MostUsed as "popular", and the page goes through as a
// number.
TEST_F(ApiTest, BrowseMembers) {
    struct Case {
        std::string search;
        std::optional<ConfigKind> kind;
        BrowseSort sort;
        std::string body;
    };
    for (const Case& c : {
             Case{"   ", std::nullopt, BrowseSort::Newest, R"({"action":"browse","page":3,"sort":"new"})"},
             Case{" abc ", ConfigKind::Snapshot, BrowseSort::MostUsed,
                  R"({"action":"browse","kind":"snapshot","page":3,"q":"abc","sort":"popular"})"},
         }) {
        http.reply(200, R"({"ok":true,"configs":[],"more":1})");
        auto r = api_browse(client(), c.search, c.kind, c.sort, 3);
        ASSERT_TRUE(std::holds_alternative<BrowseResult>(r));
        EXPECT_TRUE(std::get<BrowseResult>(r).configs.empty());
        // The reply's more is the number 1, which must not count as true.
        EXPECT_FALSE(std::get<BrowseResult>(r).more) << "only the literal true means more";
        EXPECT_EQ(last().body, c.body);
    }
}

TEST_F(ApiTest, ReplyHandling) {
    struct Case {
        const char* name;
        std::optional<int> status;  // none: transport failure
        std::string body;
        ApiError::Kind kind;
        std::string message;
        uint16_t http_status;
    };
    // A body that is not JSON, or has trailing text, gives the check-the-URL message with the
    // status. An ok that is anything but true gives "request failed". A 502 or 503 without the
    // API's own error text gives the unavailable message, but the API's error text wins when
    // present, even when empty. Invalid UTF-8 counts as unreachable with status 0.
    const Case cases[] = {
        {"transport", std::nullopt, "connection refused", ApiError::Kind::Unreachable, "connection refused", 0},
        {"not JSON", 401, "<html>nope</html>", ApiError::Kind::Server,
         "unexpected reply from server (HTTP 401) - check the server URL", 401},
        {"trailing garbage", 200, R"({"ok":true} x)", ApiError::Kind::Server,
         "unexpected reply from server (HTTP 200) - check the server URL", 200},
        {"server error text", 401, R"({"ok":false,"error":"bad token"})", ApiError::Kind::Server, "bad token", 401},
        {"empty error text", 400, R"({"ok":false,"error":""})", ApiError::Kind::Server, "", 400},
        {"ok as text", 200, R"({"ok":"true"})", ApiError::Kind::Server, "request failed", 200},
        {"ok as number", 200, R"({"ok":1,"error":5})", ApiError::Kind::Server, "request failed", 200},
        {"not an object", 200, R"([true])", ApiError::Kind::Server, "request failed", 200},
        {"invalid UTF-8", 200, "{\"ok\":true,\"x\":\"\xff\"}", ApiError::Kind::Unreachable,
         "reply body is not valid UTF-8", 0},
        // A gateway's page while the server is down: the address is right, the server away.
        {"service unavailable", 503, "<html>Service Unavailable</html>", ApiError::Kind::Server,
         "the Quellmark server is unavailable right now (HTTP 503) - try again later", 503},
        {"bad gateway", 502, "<html>Bad Gateway</html>", ApiError::Kind::Server,
         "the Quellmark server is unavailable right now (HTTP 502) - try again later", 502},
        {"gateway's JSON", 503, R"({"message":"no healthy upstream"})", ApiError::Kind::Server,
         "the Quellmark server is unavailable right now (HTTP 503) - try again later", 503},
        {"down in the API's words", 503, R"({"ok":false,"error":"down for maintenance"})", ApiError::Kind::Server,
         "down for maintenance", 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a status scripts a reply. One without makes the transport fail, with the
        // body used as the failure text.
        if (c.status)
            http.reply(*c.status, c.body);
        else
            http.fail(c.body);
        ApiError e = error_of(api_delete(client(), 7));
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.http_status, c.http_status);
    }
    // A status alone never fails a call.
    http.reply(500, R"({"ok":true,"extra":[1]})");
    // A 500 whose body says ok true still succeeds, and its unknown members are ignored.
    EXPECT_TRUE(std::holds_alternative<Unit>(api_delete(client(), 7)));
    EXPECT_EQ(last().body, R"({"action":"delete","id":7})");
    // Shown texts.
    EXPECT_EQ(ApiError::unreachable("timed out").display(), "can't reach the Quellmark server (timed out)");
    EXPECT_EQ(ApiError::server("bad token", 401).display(), "bad token");
}

// An address that is blank after trimming gives Unreachable before any request is made.
TEST_F(ApiTest, EmptyAddressIsUnreachableWithoutARequest) {
    ApiClient c = new_api_client("  ", std::nullopt, http.factory());
    EXPECT_EQ(error_of(api_me(c)).kind, ApiError::Kind::Unreachable);
    EXPECT_TRUE(http.requests().empty());
}

// A reply that says ok but lacks its result members, or has them in the wrong type, fails as a
// server error with the "unexpected reply from server: " prefix.
TEST_F(ApiTest, ResultMembersOfTheWrongShape) {
    http.reply(200, R"({"ok":true})");
    ApiError e = error_of(api_mine(client()));
    EXPECT_EQ(e.kind, ApiError::Kind::Server);
    EXPECT_EQ(e.http_status, 200);
    EXPECT_TRUE(e.message.starts_with("unexpected reply from server: ")) << e.message;

    http.reply(201, R"({"ok":true,"token":5,"user":null})");
    e = error_of(api_register(client(), "a", "b", false));
    EXPECT_EQ(e.http_status, 200);
    // Both token and user are wrong, and the message names token, the member read first.
    EXPECT_NE(e.message.find("token"), std::string::npos) << "token is read first: " << e.message;

    // A config sent as an array is refused, even though its values come in field order.
    http.reply(200, R"({"ok":true,"config":[1,"crosshair","x","",1,true,0,null,5,null]})");
    e = error_of(api_get(client(), 1));
    EXPECT_TRUE(e.message.starts_with("unexpected reply from server: ")) << e.message;

    // A null payload is accepted and kept as JSON null.
    http.reply(200, R"({"ok":true,"config":{"id":4,"kind":"binds","name":"n","size":2,"public":false,
                       "downloads":0,"updated_at":1,"payload":null}})");
    auto full = api_get(client(), 4);
    ASSERT_TRUE(std::holds_alternative<ConfigFull>(full));
    EXPECT_TRUE(std::get<ConfigFull>(full).payload.is_null());
    EXPECT_EQ(last().body, R"({"action":"get","id":4})");
}

// parse_record_json names a repeated key in a record field: the top-level token, a user member, a
// config member or payload. Cases with nullopt repeat keys only inside preview or payload
// contents, in the unknown member extra, in arrays nested in configs, or in the configs member
// itself, and they pass. Every text still parses.
TEST_F(ApiTest, AFieldGivenTwiceInARecordFailsTheReply) {
    const struct {
        const char* text;
        std::optional<std::string> duplicate;
    } cases[] = {
        {R"({"ok":true,"token":"a","token":"b"})", "token"},
        {R"({"ok":true,"user":{"id":1,"username":"a","username":"b"}})", "username"},
        {R"({"ok":true,"configs":[{"id":1},{"id":2,"name":"x","id":3}]})", "id"},
        {R"({"ok":true,"config":{"payload":1,"payload":2}})", "payload"},
        // The sender's own values and members that are not fields may repeat keys.
        {R"({"ok":true,"configs":[{"id":1,"preview":{"code":"a","code":"b"}}]})", std::nullopt},
        {R"({"ok":true,"config":{"payload":{"binds":{"a":"x","a":"y"}}}})", std::nullopt},
        {R"({"ok":true,"extra":1,"extra":{"id":1,"id":2},"configs":[[{"id":1,"id":2}]]})", std::nullopt},
        {R"({"ok":true,"configs":[{"id":1}],"configs":[{"id":2}]})", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::string> duplicate;
        // is_discarded being false means the text parsed as JSON, whatever the duplicate check
        // found.
        EXPECT_FALSE(parse_record_json(c.text, duplicate).value().is_discarded()) << c.text;
        EXPECT_EQ(duplicate, c.duplicate) << c.text;
    }

    // cases[2] repeats id in the second config, so api_mine fails and names that field.
    http.reply(200, cases[2].text);
    ApiError e = error_of(api_mine(client()));
    EXPECT_EQ(e.message, "unexpected reply from server: duplicate field `id`");
    EXPECT_EQ(e.http_status, 200);
    // The saved-session reader applies the same rule to the user record.
    EXPECT_FALSE(session_from_json(R"({"token":"t","user":{"id":1,"id":1,"username":"u"},"expires_at":5})"));
}

TEST(CloudRecords, SummaryReadingRules) {
    const json base = json::parse(R"({"id":1,"kind":"crosshair","name":"n","size":10,"public":true,
                                     "downloads":3,"updated_at":-5,"extra":{"any":[1]}})");
    // A summary without description reads as an empty description. author and preview are
    // optional, updated_at may be negative, and the unknown member extra is ignored.
    auto ok = read_config_summary(base);
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->description, "");
    EXPECT_EQ(ok->updated_at, -5);
    EXPECT_FALSE(ok->author);
    EXPECT_FALSE(ok->preview);

    struct Case {
        const char* member;
        json value;
        bool reads;
    };
    // description may be absent but not null, and author may be null or text. id must be a
    // non-negative integer, never a float or a string. public must be a boolean. An updated_at
    // beyond the signed 64-bit range is refused. Any kind text reads, even "Crosshair", which
    // kind_label then shows as "?".
    const Case cases[] = {
        {"description", nullptr, false}, {"author", nullptr, true},    {"author", "ann", true},
        {"id", -1, false},               {"id", 1.0, false},           {"id", "7", false},
        {"public", 1, false},            {"updated_at", 18446744073709551615ull, false},
        {"preview", nullptr, true},      {"kind", "Crosshair", true},
    };
    for (const Case& c : cases) {
        json v = base;
        v[c.member] = c.value;
        EXPECT_EQ(read_config_summary(v).ok(), c.reads) << c.member << " = " << c.value.dump();
    }
    // Removing a required member fails the read with that member's name in the error.
    json missing = base;
    missing.erase("downloads");
    auto r = read_config_summary(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "missing field `downloads`");
    // One entry failing fails the list.
    EXPECT_FALSE(read_config_list(json::array({base, missing})));

    // Unknown kinds are labelled "?", kinds are case-sensitive, and parse_config_kind does not
    // trim its input.
    EXPECT_EQ(kind_label("Crosshair"), "?");
    EXPECT_EQ(kind_label("snapshot"), "Full config");
    EXPECT_EQ(parse_config_kind(" binds"), std::nullopt);
}

// preview_code returns a code only when preview is an object whose code member is a string.
TEST(CloudRecords, PreviewCode) {
    ConfigSummary c;
    c.preview = json{{"code", "CSGO-abc"}};
    EXPECT_EQ(preview_code(c), "CSGO-abc");
    c.preview = json{{"code", 5}};
    EXPECT_EQ(preview_code(c), std::nullopt);
    c.preview = json("CSGO-abc");
    EXPECT_EQ(preview_code(c), std::nullopt);
}

TEST(CloudRecords, PayloadFiles) {
    const std::map<std::string, std::string> files = {{"local/cfg/a.cfg", "bind x y\n"},
                                                      {"local/cfg/b.vcfg", std::string("\0\x01\xff", 3)},
                                                      {"local/cfg/empty.txt", ""}};
    // build_payload stores each file base64-encoded under files, and payload_files reverses it
    // exactly, binary and empty files included.
    json p = build_payload(files);
    EXPECT_EQ(p["files"]["local/cfg/a.cfg"], "YmluZCB4IHkK");
    auto back = payload_files(p);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, files);

    // Null, a files member that is not an object, and a bare array all read as having no files.
    for (json bad : {json(nullptr), json{{"files", 5}}, json::array()}) {
        auto r = payload_files(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "config has no files");
    }
    // A file value that is not a string reads as an empty file rather than an error.
    auto numbers = payload_files(json{{"files", {{"a", 5}, {"b", nullptr}}}});
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->at("a"), "");
    // Each text is malformed base64 in a different way: short padding, trailing bits that aren't
    // zero, a character outside the alphabet, and data after padding. Each fails with an outer
    // message naming the bad file, even though another file in the payload is valid.
    for (const char* text : {"YQ", "YR==", "Y!==", "YQ==YQ=="}) {
        auto r = payload_files(json{{"files", {{"a", "YQ=="}, {"z.cfg", text}}}});
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().outer(), "bad file data for z.cfg");
    }
}

// A shared config is refused whole, before anything is written, when Windows could not hold
// one of its names as given.
TEST(CloudRecords, PayloadFileNamesWindowsCannotHold) {
    // The names fail on device names whatever follows them, including a space and a second
    // extension and LPT with a superscript digit. They also fail on forbidden characters, control
    // characters shown escaped and as U+ codes, a trailing dot or space on any path part, and
    // names equal under case folding, non-ASCII letters included. The last case's names all pass
    // this check.
    const struct {
        std::vector<std::string> names;
        std::string_view error;  // empty: the names are fine
    } cases[] = {
        {{"local/cfg/con.cfg"}, "bad file name \"local/cfg/con.cfg\": CON is a device name on Windows"},
        {{"local/cfg/nul.txt"}, "bad file name \"local/cfg/nul.txt\": NUL is a device name on Windows"},
        {{"local/cfg/Com1 .tar.cfg"}, "bad file name \"local/cfg/Com1 .tar.cfg\": COM1 is a device name on Windows"},
        {{"local/lpt\xC2\xB9/a.cfg"}, "bad file name \"local/lpt\xC2\xB9/a.cfg\": LPT\xC2\xB9 is a device name on Windows"},
        {{"local/aux/a.cfg"}, "bad file name \"local/aux/a.cfg\": AUX is a device name on Windows"},
        {{"local/cfg/a?.cfg"}, "bad file name \"local/cfg/a?.cfg\": Windows does not allow the character ? in a name"},
        {{"local/cfg/a|b.cfg"}, "bad file name \"local/cfg/a|b.cfg\": Windows does not allow the character | in a name"},
        {{"local/cfg/a\tb.cfg"},
         "bad file name \"local/cfg/a\\tb.cfg\": Windows does not allow the character U+0009 in a name"},
        {{"local/cfg/a.cfg."}, "bad file name \"local/cfg/a.cfg.\": Windows drops a space or dot at the end of a name"},
        {{"local/cfg /a.cfg"}, "bad file name \"local/cfg /a.cfg\": Windows drops a space or dot at the end of a name"},
        {{"local/cfg/A.cfg", "local/cfg/a.cfg"},
         "bad file name \"local/cfg/a.cfg\": on Windows it is the same file as \"local/cfg/A.cfg\""},
        {{"local/cfg/\xC3\x84.cfg", "local/CFG/\xC3\xA4.cfg"},
         "bad file name \"local/cfg/\xC3\x84.cfg\": on Windows it is the same file as \"local/CFG/\xC3\xA4.cfg\""},
        {{"local/cfg/console.cfg", "local/cfg/com10.cfg", "local/cfg/lpt.cfg", "local/cfg/.hidden.cfg", "../up.cfg",
          "local//a.cfg", "local/cfg/A.cfg", "local/cfg/B.cfg"},
         ""},
    };
    for (const auto& c : cases) {
        json files = json::object();
        // Every name gets the same valid data, so only the names can fail the read.
        for (const std::string& n : c.names) files[n] = "YQ==";
        auto r = payload_files(json{{"files", files}});
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(r->size(), c.names.size());
            continue;
        }
        ASSERT_FALSE(r) << c.names[0];
        // For names that clash by case, the error blames the name later in key order, against the
        // earlier one, whatever order the case lists them in.
        EXPECT_EQ(r.error().display(), c.error);
    }
}

// session_to_json writes token, user and expires_at in that order, with quotes escaped and UTF-8
// kept raw. On reading back, trailing whitespace is accepted and any other trailing text is
// refused.
TEST(CloudRecords, SessionJson) {
    Session s{"tok\"en", User{42, "bö b"}, 1700000000};
    const std::string text = session_to_json(s);
    EXPECT_EQ(text, R"({"token":"tok\"en","user":{"id":42,"username":"bö b"},"expires_at":1700000000})");
    auto back = session_from_json(text + " \n");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    EXPECT_FALSE(session_from_json(text + "x"));
    // read_session also accepts an array holding the members in order, with the user given as an
    // id and a name.
    EXPECT_TRUE(read_session(json::array({"t", json::array({1, "u"}), 5})));
}

}  // namespace
}  // namespace qm
