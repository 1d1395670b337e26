// The platform HTTP client against a server on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/build_info.hpp"
#include "platform/http.hpp"
#include "support/http_server.hpp"

using namespace std::chrono_literals;
using qm::test::HttpServer;
using qm::test::ScriptedResponse;
using testing::HasSubstr;

namespace qm {
namespace {

// Each test gets a fresh local server and a platform client. get builds a request to that server
// with 5 s to connect and 10 s in all, which tests change as they need.
class HttpClientTest : public testing::Test {
protected:
    HttpServer server;
    std::shared_ptr<HttpClient> client = make_http_client();

    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = server.url(path);
        r.connect_timeout = 5s;
        r.total_timeout = 10s;
        return r;
    }
};

TEST_F(HttpClientTest, GetReturnsStatusBodyAndSendsHeaders) {
    server.on("/hello", ScriptedResponse{200, {{"Content-Type", "text/plain"}}, "hi there"});
    HttpRequest req = get("/hello?x=1");
    req.headers = {{"X-Test", "yes"}};
    req.user_agent = "Quellmark/9.9";
    auto r = client->send(req);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 200);
    EXPECT_EQ(r.value().body, "hi there");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/hello?x=1");
    // The server looks the header up without regard to case, so "x-test" finds the "X-Test" that
    // was sent.
    EXPECT_EQ(seen[0].header("x-test"), "yes");
    EXPECT_EQ(seen[0].header("User-Agent"), "Quellmark/9.9");
}

TEST_F(HttpClientTest, PostSendsTheBody) {
    server.on("/echo", [](const test::RecordedRequest& req) { return ScriptedResponse{201, {}, "got:" + req.body}; });
    HttpRequest req = get("/echo");
    req.method = "POST";
    req.headers = {{"Content-Type", "application/json"}};
    // The body holds a non-ASCII character, so it must arrive and be echoed back byte for byte.
    req.body = R"({"a":"é"})";
    auto r = client->send(req);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 201);
    EXPECT_EQ(r.value().body, std::string("got:") + R"({"a":"é"})");
    EXPECT_EQ(server.requests().at(0).method, "POST");
    EXPECT_EQ(server.requests().at(0).header("Content-Type"), "application/json");
}

TEST_F(HttpClientTest, ErrorStatusIsAReplyNotAFailure) {
    // No route is scripted for /missing, so the server answers 404 "not found". The client reports
    // this as a reply with that status, not as an error.
    auto r = client->send(get("/missing"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 404);
    EXPECT_EQ(r.value().body, "not found");
}

TEST_F(HttpClientTest, FollowsRedirects) {
    server.redirect("/old", "/new");
    server.on("/new", ScriptedResponse{200, {}, "moved here"});
    auto r = client->send(get("/old"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 200);
    EXPECT_EQ(r.value().body, "moved here");
    // Two requests reached the server: the first to /old and the followed one to /new.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HttpClientTest, RedirectsCanBeRefused) {
    HttpServer other;
    server.on("/api", ScriptedResponse{307, {{"Location", other.url("/api")}}, "moved"});
    HttpRequest req = get("/api");
    req.method = "POST";
    req.body = "secret";
    req.headers = {{"X-Auth-Token", "t"}};
    // With redirects off, the 307 pointing to another server comes back as the reply, so the POST
    // body and the token header never reach that server.
    req.follow_redirects = false;
    auto r = client->send(req);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 307);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(HttpClientTest, HeaderValuesThatWouldSplitTheRequestAreRefused) {
    server.on("/x", ScriptedResponse{200, {}, "ok"});
    // Each pair puts a CR, LF or NUL into a value, or a line break, a colon or nothing as the
    // name. The client must refuse each one before sending, with "refusing" in its error.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"X-Auth-Token", "a\r\nX-Injected: 1"}, {"X-Auth-Token", "a\nb"}, {"X-Auth-Token", std::string("a\0b", 3)},
             {"X-A\r\nB", "v"}, {"X-A:B", "v"}, {"", "v"}}) {
        HttpRequest req = get("/x");
        req.headers = {{name, value}};
        auto r = client->send(req);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_THAT(r.error().display(), HasSubstr("refusing")) << name;
    }
    HttpRequest req = get("/x");
    // user_agent is checked the same way as the other headers.
    req.user_agent = "Q\r\nX-Injected: 1";
    EXPECT_FALSE(client->send(req).ok());
    EXPECT_TRUE(server.requests().empty()) << "nothing may be sent";
}

TEST_F(HttpClientTest, BodyBeyondTheCapFails) {
    server.on("/big", ScriptedResponse{200, {}, std::string(200000, 'x')});
    HttpRequest req = get("/big");
    // max_body caps the body's bytes: 200000 bytes against a cap of 1000 fails with an error that
    // is_body_too_long recognises.
    req.max_body = 1000;
    auto r = client->send(req);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "the reply is longer than 1000 bytes");
    EXPECT_TRUE(is_body_too_long(r.error()));

    req.max_body = 200000;  // exactly the cap is fine
    auto ok = client->send(req);
    ASSERT_TRUE(ok.ok()) << ok.error().display();
    EXPECT_EQ(ok.value().body.size(), 200000u);
}

TEST_F(HttpClientTest, ProgressCountsUpToTheBodySize) {
    server.on("/file", ScriptedResponse{200, {}, std::string(300000, 'z')});
    std::vector<uint64_t> counts;
    // The callback gets the body's byte count so far, so the counts never fall and the last equals
    // the 300000 bytes sent.
    auto r = client->send(get("/file"), [&](uint64_t n) { counts.push_back(n); });
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 300000u);
}

TEST_F(HttpClientTest, RefusedConnectionIsAnError) {
    HttpRequest req;
    // closed_port gives a port with no listener, so the connection is refused.
    req.url = "http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/";
    req.connect_timeout = 5s;
    auto r = client->send(req);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().display().empty());
}

// The failures users meet most read the same whichever client met them, in the program's
// own words, the client's code kept; the rest keep the client's own text.
TEST(NetFailures, CommonFailuresInTheProgramsWords) {
    struct Case {
        int curl;
        unsigned long winhttp;
        std::optional<std::string> says;  // with "{}" for the code
    };
    // Each row pairs a curl code and a WinHTTP code that must map to the same NetFailure and the
    // same text, with the client's own code in the parentheses. In the last row neither client
    // gives a NetFailure, so the client's own text stays.
    const Case cases[] = {
        {6, 12007, "the server name quellmark.app was not found - check the address and the internet connection ({})"},
        {7, 12029, "couldn't connect to quellmark.app - the server may be down, or a firewall or proxy is in the way ({})"},
        {28, 12002, "quellmark.app did not answer in time - check the internet connection ({})"},
        {35, 12175, "the secure connection to quellmark.app failed - check the computer's date and time, and any proxy "
                    "or antivirus that inspects secure connections ({})"},
        {60, 12045, "the secure connection to quellmark.app failed - check the computer's date and time, and any proxy "
                    "or antivirus that inspects secure connections ({})"},
        {56, 12030, "the connection to quellmark.app broke off before a reply came ({})"},
        {52, 12152, "quellmark.app sent no reply that could be read - check the server address ({})"},
        {3, 12005, std::nullopt},  // a malformed address: the client's text
    };
    // url_host drops the scheme, user info, port, path and query.
    const std::string host = url_host("https://user@quellmark.app:8443/api?x=1");
    EXPECT_EQ(host, "quellmark.app");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curl);
        const auto curl = curl_net_failure(c.curl);
        const auto winhttp = winhttp_net_failure(c.winhttp);
        ASSERT_EQ(curl.has_value(), c.says.has_value());
        ASSERT_EQ(winhttp.has_value(), c.says.has_value());
        if (!c.says) continue;
        const std::string curl_code = "curl error " + std::to_string(c.curl);
        const std::string os_code = "os error " + std::to_string(c.winhttp);
        // fmt::runtime is needed because the expected text is a runtime string, not a format
        // string checked at compile time.
        EXPECT_EQ(net_failure_error(*curl, host, curl_code).display(), fmt::format(fmt::runtime(*c.says), curl_code));
        EXPECT_EQ(net_failure_error(*winhttp, host, os_code).display(), fmt::format(fmt::runtime(*c.says), os_code));
    }
    // An IPv6 host keeps its brackets.
    EXPECT_EQ(url_host("http://[::1]:8080/x"), "[::1]");
    // With an empty host the text names "the server" instead.
    EXPECT_EQ(net_failure_error(NetFailure::TimedOut, "", "curl error 28").display(),
              "the server did not answer in time - check the internet connection (curl error 28)");
}

// The platform's client says the same of the failures that can be made on this computer: a
// port nobody listens on, a secure request to a server that answers in plain HTTP, and a
// server that closes the connection without a reply.
TEST_F(HttpClientTest, CommonFailuresReadInTheProgramsWords) {
    // plain answers every connection with a plain HTTP reply, so a TLS handshake with it fails.
    // dropping sends nothing, so the client gets no reply to read.
    HttpServer plain, dropping;
    plain.answer_on_connect("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    dropping.answer_on_connect("");
    const struct {
        std::string url;
        std::string starts;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/", "couldn't connect to 127.0.0.1 - "},
        {"https://127.0.0.1:" + std::to_string(plain.port()) + "/", "the secure connection to 127.0.0.1 failed - "},
        {dropping.url("/"), "127.0.0.1 sent no reply that could be read - check the server address ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpRequest req;
        req.url = c.url;
        req.connect_timeout = 5s;
        req.total_timeout = 10s;
        auto r = client->send(req);
        ASSERT_FALSE(r.ok());
        const std::string said = r.error().display();
        EXPECT_TRUE(said.starts_with(c.starts)) << said;
        // The client's own code at the end.
        EXPECT_TRUE(said.ends_with(")") && (said.find("(curl error ") != std::string::npos ||
                                            said.find("(os error ") != std::string::npos))
            << said;
    }
}

// How long a call took, and its error.
struct Timed {
    std::chrono::steady_clock::duration took;
    std::string error;  // "" when the call succeeded
};

// Times a single send with the steady clock and keeps only the error text, which is empty on
// success.
Timed timed_send(HttpClient& client, const HttpRequest& req) {
    auto started = std::chrono::steady_clock::now();
    auto r = client.send(req);
    return {std::chrono::steady_clock::now() - started, r.ok() ? std::string() : r.error().display()};
}

// A server that sends a byte now and then never resets the limits: the total holds in
// every phase, the rate floor counts what arrives, not whether something does.
TEST_F(HttpClientTest, LimitsHoldWhateverPhaseTheServerIsSlowIn) {
    struct Case {
        const char* name;
        ScriptedResponse reply;
        std::optional<std::chrono::milliseconds> total;
        std::optional<RateFloor> floor;
        std::string error;
        std::chrono::milliseconds limit;  // when the call must end, at the earliest
    };
    const std::string body(200, 'b');
    const RateFloor floor{100, 1500ms};  // 150 bytes a window; 1 byte every 300 ms brings 5
    // Each reply sends 200 bytes too slowly for its limit. At a byte every 100 ms they would take
    // about 20 s against a 1.5 s total. At a byte every 300 ms a window brings 5 bytes against the
    // floor's 150.
    const Case cases[] = {
        {"headers a byte at a time, total", {200, {}, body, 0ms, 100ms, true}, 1500ms, std::nullopt,
         "the server took longer than 1500 ms to answer", 1500ms},
        {"body a byte at a time, total", {200, {}, body, 0ms, 100ms}, 1500ms, std::nullopt,
         "the server took longer than 1500 ms to answer", 1500ms},
        {"silent before the reply, total", {200, {}, body, 2500ms}, 1500ms, std::nullopt,
         "the server took longer than 1500 ms to answer", 1500ms},
        {"headers a byte at a time, floor", {200, {}, body, 0ms, 300ms, true}, std::nullopt, floor,
         "the server sent less than 100 bytes a second for 1500 ms", 1500ms},
        {"body a byte at a time, floor", {200, {}, body, 0ms, 300ms}, std::nullopt, floor,
         "the server sent less than 100 bytes a second for 1500 ms", 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer slow;
        slow.on("/slow", c.reply);
        HttpRequest req = get("/slow");
        req.url = slow.url("/slow");
        // total_timeout and rate_floor are optional: each case sets one and leaves the other
        // unset, so only that limit can end the call.
        req.total_timeout = c.total;
        req.rate_floor = c.floor;
        Timed t = timed_send(*client, req);
        // RecordProperty saves the time each case took in the test report.
        RecordProperty(c.name, std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t.took).count()));
        EXPECT_EQ(t.error, c.error);
        // The call must not end before its limit, less 50 ms of slack, nor run a full second past
        // it.
        EXPECT_GE(t.took, c.limit - 50ms);
        EXPECT_LT(t.took, c.limit + 1s);
    }
}

// Whether every span of `window` within [start, end] brought `need` bytes, by the client's own
// record of the body's byte count as it arrived.
bool kept_pace(const std::vector<std::pair<std::chrono::steady_clock::time_point, uint64_t>>& arrived,
               std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end,
               std::chrono::milliseconds window, uint64_t need) {
    // The fewest bytes a span brings is from a moment just after an arrival (or the start).
    auto count_at = [&](std::chrono::steady_clock::time_point t) {
        // Gives the last byte count recorded at or before t, or 0 before any arrival.
        uint64_t n = 0;
        for (const auto& [when, count] : arrived)
            if (when <= t) n = count;
        return n;
    };
    // Windows start at start and at each arrival, and a window counts only if it ends by end. With
    // need 14, a window that opens at an arrival of 100 bytes and closes with 110 counted fails
    // the pace.
    std::vector<std::chrono::steady_clock::time_point> from{start};
    for (const auto& a : arrived) from.push_back(a.first);
    for (auto t : from)
        if (t + window <= end && count_at(t + window) - count_at(t) < need) return false;
    return true;
}

TEST_F(HttpClientTest, ARateFloorLetsAHealthyTransferFinish) {
    // Fast at once, and slow but above the floor (about 50 bytes a second against 20).
    server.on("/fast", ScriptedResponse{200, {}, std::string(300000, 'q')});
    server.on("/steady", ScriptedResponse{200, {}, std::string(60, 's'), 0ms, 20ms});
    const RateFloor floor{20, 700ms};
    for (const char* path : {"/fast", "/steady"}) {
        SCOPED_TRACE(path);
        HttpRequest req = get(path);
        // Removing the fixture's 10 s total leaves the floor as the only limit that can end the
        // transfer.
        req.total_timeout.reset();
        req.rate_floor = floor;
        // A machine too busy to keep the server's pace can starve a window, and then the
        // refusal is right: the verdict is judged by what reached the client in the same
        // attempt, and a starved attempt is tried again.
        bool finished = false;
        // Attempts repeat for up to 60 s until one finishes, and each attempt records its own
        // arrivals.
        for (auto deadline = std::chrono::steady_clock::now() + 60s; !finished && std::chrono::steady_clock::now() < deadline;) {
            std::vector<std::pair<std::chrono::steady_clock::time_point, uint64_t>> arrived;
            const auto start = std::chrono::steady_clock::now();
            auto r = client->send(req, [&](uint64_t n) { arrived.emplace_back(std::chrono::steady_clock::now(), n); });
            const auto end = std::chrono::steady_clock::now();
            if (r.ok()) {
                EXPECT_EQ(r.value().status, 200);
                EXPECT_EQ(r.value().body.size(), path == std::string_view("/fast") ? 300000u : 60u);
                finished = true;
            } else {
                // A refusal must carry the floor's own error, and the recorded arrivals must show
                // a window that truly fell short.
                ASSERT_EQ(r.error().display(), too_slow_error(floor).display());
                // need rounds up: 20 bytes a second over 700 ms gives (14000 + 999) / 1000 = 14
                // bytes.
                const uint64_t need = (floor.bytes_per_second * floor.window.count() + 999) / 1000;
                ASSERT_FALSE(kept_pace(arrived, start, end, floor.window, need))
                    << "refused though every 700 ms brought " << need << " bytes";
            }
        }
        EXPECT_TRUE(finished) << "every attempt for a minute was starved";
    }
}

TEST_F(HttpClientTest, RequestsNameTheBuiltVersion) {
    server.on("/ua", ScriptedResponse{200, {}, "ok"});
    // No user_agent is set, so the default one, which names kRunningVersion, is sent.
    HttpRequest req;  // the program's requests keep the default
    req.url = server.url("/ua");
    ASSERT_TRUE(client->send(req).ok());
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Quellmark/" + std::string(kRunningVersion));
}

}  // namespace
}  // namespace qm
