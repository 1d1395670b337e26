// The platform HTTP client against a server on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/http.hpp"
#include "support/http_server.hpp"

using namespace std::chrono_literals;
using qm::test::HttpServer;
using qm::test::ScriptedResponse;
using testing::HasSubstr;

namespace qm {
namespace {

// Each test gets a fresh local server and platform client. get fills in the URL with a 5 s connect
// limit and a 10 s total limit, so a stuck test still ends.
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

// The query string must reach the server unchanged in the target. The recorded header lookup
// ignores case, since "x-test" finds the X-Test that was sent.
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
    EXPECT_EQ(seen[0].header("x-test"), "yes");
    EXPECT_EQ(seen[0].header("User-Agent"), "Quellmark/9.9");
}

TEST_F(HttpClientTest, PostSendsTheBody) {
    // The handler echoes the body it received, so the reply proves the non-ASCII UTF-8 body
    // arrived byte for byte.
    server.on("/echo", [](const test::RecordedRequest& req) { return ScriptedResponse{201, {}, "got:" + req.body}; });
    HttpRequest req = get("/echo");
    req.method = "POST";
    req.headers = {{"Content-Type", "application/json"}};
    req.body = R"({"a":"é"})";
    auto r = client->send(req);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 201);
    EXPECT_EQ(r.value().body, std::string("got:") + R"({"a":"é"})");
    EXPECT_EQ(server.requests().at(0).method, "POST");
    EXPECT_EQ(server.requests().at(0).header("Content-Type"), "application/json");
}

// No handler is set for /missing, so the server's 404 and "not found" must come back as an
// ordinary reply.
TEST_F(HttpClientTest, ErrorStatusIsAReplyNotAFailure) {
    auto r = client->send(get("/missing"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 404);
    EXPECT_EQ(r.value().body, "not found");
}

// The server sees two requests: the one that was redirected and the followed one.
TEST_F(HttpClientTest, FollowsRedirects) {
    server.redirect("/old", "/new");
    server.on("/new", ScriptedResponse{200, {}, "moved here"});
    auto r = client->send(get("/old"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value().status, 200);
    EXPECT_EQ(r.value().body, "moved here");
    EXPECT_EQ(server.requests().size(), 2u);
}

// A 200000-byte body fails under a cap of 1000 but passes under a cap of exactly 200000, so only a
// body longer than the cap is refused.
TEST_F(HttpClientTest, BodyBeyondTheCapFails) {
    server.on("/big", ScriptedResponse{200, {}, std::string(200000, 'x')});
    HttpRequest req = get("/big");
    req.max_body = 1000;
    auto r = client->send(req);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error().display(), HasSubstr("longer than 1000 bytes"));

    req.max_body = 200000;  // exactly the cap is fine
    auto ok = client->send(req);
    ASSERT_TRUE(ok.ok()) << ok.error().display();
    EXPECT_EQ(ok.value().body.size(), 200000u);
}

// The progress callback gets running byte totals: they never decrease and end at the full 300000.
TEST_F(HttpClientTest, ProgressCountsUpToTheBodySize) {
    server.on("/file", ScriptedResponse{200, {}, std::string(300000, 'z')});
    std::vector<uint64_t> counts;
    auto r = client->send(get("/file"), [&](uint64_t n) { counts.push_back(n); });
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 300000u);
}

// closed_port gives a port with no listener, so the connection is refused rather than timing out.
TEST_F(HttpClientTest, RefusedConnectionIsAnError) {
    HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/";
    req.connect_timeout = 5s;
    auto r = client->send(req);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().display().empty());
}

// The server holds its reply for 800 ms, four times the 200 ms total limit.
TEST_F(HttpClientTest, TotalTimeoutStopsASlowReply) {
    server.on("/slow", ScriptedResponse{200, {}, "late", 800ms});
    HttpRequest req = get("/slow");
    req.total_timeout = 200ms;
    auto started = std::chrono::steady_clock::now();
    auto r = client->send(req);
    EXPECT_FALSE(r.ok());
#ifndef _WIN32
    // Wine's WinHTTP ignores the receive time-out; the client then fails on the elapsed time
    // once the reply arrives.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms);
#else
    (void)started;
#endif
}

}  // namespace
}  // namespace qm
