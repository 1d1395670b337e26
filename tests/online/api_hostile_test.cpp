// Hostile replies and requests through the API client and the platform's HTTP client,
// against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <functional>

#include "online/online.hpp"
#include "online/fake_http.hpp"
#include "support/http_server.hpp"

using qm::test::HttpServer;
using qm::test::ScriptedResponse;

namespace qm {
namespace {

// Builds depth opening brackets and as many closing ones, a valid array nested depth levels deep.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Builds a valid config summary with every required field. extra is spliced in before the closing
// brace, so it must start with a comma.
std::string summary_with(const std::string& extra) {
    return R"({"id":1,"kind":"crosshair","name":"n","size":1,"public":true,"downloads":0,"updated_at":0)" + extra + "}";
}

// Each case scripts one reply from the API server, builds a fresh client with that case's token,
// makes one call, and checks the exact error kind, message and status. It also checks how many
// requests reached the server.
TEST(ApiHostile, RepliesAndRequestsThatMustFailCleanly) {
    HttpServer server, elsewhere;
    const std::string deep = nested(200000);
    // An array of 640000 empty objects: only two levels deep, but far above the 200000-value cap.
    std::string wide = "[";
    for (int i = 0; i < 640000; ++i) wide += i ? ",{}" : "{}";
    wide += "]";
    struct Case {
        const char* name;
        ScriptedResponse reply;
        std::optional<std::string> token;
        std::function<ApiResult<Unit>(const ApiClient&)> call;
        ApiError expected;
        size_t requests;  // what the API server should have received
    };
    // Only the failure matters here.
    auto unit = [](auto r) -> ApiResult<Unit> {
        if (auto* e = std::get_if<ApiError>(&r)) return *e;
        return Unit{};
    };
    auto mine = [&](const ApiClient& c) { return unit(api_mine(c)); };
    auto get = [&](const ApiClient& c) { return unit(api_get(c, 1)); };
    auto login = [&](const ApiClient& c) { return unit(api_login(c, "bob", "hunter2", true)); };
    // The oversize body is one byte past kApiMaxBody, shown in its message as 16777216. The
    // redirect points at the second server, whose request list must stay empty. The three
    // header-injection cases expect no request and status 0, because the client refuses before
    // sending.
    const Case cases[] = {
        {"preview nested 200000 deep",
         {200, {}, R"({"ok":true,"configs":[)" + summary_with(R"(,"preview":)" + deep) + "]}"},
         "tok", mine,
         ApiError::server("unexpected reply from server: JSON nested deeper than 64 levels", 200), 1},
        {"payload nested 200000 deep",
         {200, {}, R"({"ok":true,"config":)" + summary_with(R"(,"payload":)" + deep) + "}"},
         "tok", get,
         ApiError::server("unexpected reply from server: JSON nested deeper than 64 levels", 200), 1},
        {"preview of 640000 empty objects",
         {200, {}, R"({"ok":true,"configs":[)" + summary_with(R"(,"preview":)" + wide) + "]}"},
         "tok", mine,
         ApiError::server("unexpected reply from server: the reply holds more than 200000 values", 200), 1},
        {"duplicate field",
         {200, {}, R"({"ok":true,"configs":[{"id":1,"id":2,"kind":"binds","name":"n","size":1,"public":true,"downloads":0,"updated_at":0}]})"},
         "tok", mine, ApiError::server("unexpected reply from server: duplicate field `id`", 200), 1},
        {"oversize body",
         {200, {}, std::string(kApiMaxBody + 1, ' ')},
         "tok", mine, ApiError::unreachable("the reply is longer than 16777216 bytes"), 1},
        {"redirect to another server",
         {307, {{"Location", elsewhere.url("/api")}}, ""},
         "tok", login,
         ApiError::server("unexpected redirect from server (HTTP 307) - check the server URL", 307), 1},
        {"token with CR LF",
         {200, {}, R"({"ok":true,"configs":[]})"},
         "tok\r\nX-Injected: yes", mine,
         ApiError::server("refusing to send the header Authorization with a line break or NUL in its value", 0), 0},
        {"token with NUL",
         {200, {}, R"({"ok":true,"configs":[]})"},
         std::string("tok\0x", 5), mine,
         ApiError::server("refusing to send the header Authorization with a line break or NUL in its value", 0), 0},
        {"sign-in token with CR",
         {200, {}, R"({"ok":true,"token":"t\rX","user":{"id":1,"username":"bob"},"expires_at":9})"},
         std::nullopt, login, ApiError::server("the server sent an unusable session token", 200), 1},
        {"sign-in token with LF",
         {200, {}, R"({"ok":true,"token":"t\nX-Injected: yes","user":{"id":1,"username":"bob"},"expires_at":9})"},
         std::nullopt, login, ApiError::server("the server sent an unusable session token", 200), 1},
        {"sign-in token with NUL",
         {200, {}, R"({"ok":true,"token":"t\u0000","user":{"id":1,"username":"bob"},"expires_at":9})"},
         std::nullopt, login, ApiError::server("the server sent an unusable session token", 200), 1},
    };
    // Holds the server's request count after the previous case, because the same server serves
    // every case and its record keeps growing.
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api", c.reply);
        ApiClient client = new_api_client(server.url("/api"), c.token, [] { return make_http_client(); });
        auto r = c.call(client);
        ASSERT_TRUE(std::holds_alternative<ApiError>(r));
        const ApiError& e = std::get<ApiError>(r);
        EXPECT_EQ(e.kind, c.expected.kind);
        EXPECT_EQ(e.message, c.expected.message);
        EXPECT_EQ(e.http_status, c.expected.http_status);
        const size_t now = server.requests().size();
        EXPECT_EQ(now - before, c.requests);
        before = now;
        // No request seen so far, in any case, may carry a header smuggled in through a token.
        for (const auto& req : server.requests()) EXPECT_EQ(req.header("X-Injected"), "");
    }
    // Neither the password nor the token went anywhere else.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(ApiHostile, PlainHttpOnlyToThisComputer) {
    test::FakeHttp http;
    for (const char* url : {"http://example.test/api.php", "HTTP://10.0.0.1/api", "http://127.0.0.1.example.test/api",
                            "http://127.0.0.1@example.test/api", "http://localhost.example.test/", "ftp://127.0.0.1/",
                            "example.test/api.php"}) {
        SCOPED_TRACE(url);
        auto r = api_login(new_api_client(url, std::nullopt, http.factory()), "bob", "hunter2", true);
        ASSERT_TRUE(std::holds_alternative<ApiError>(r));
        EXPECT_EQ(std::get<ApiError>(r).kind, ApiError::Kind::Server);
        EXPECT_NE(std::get<ApiError>(r).message.find("https://"), std::string::npos);
    }
    EXPECT_EQ(std::get<ApiError>(api_login(new_api_client("http://example.test/api.php", std::nullopt, http.factory()),
                                           "bob", "hunter2", true))
                  .message,
              "refusing plain http to a server other than this computer - use an https:// address");
    EXPECT_TRUE(http.requests().empty()) << "nothing may be sent";

    // Loopback names and addresses are accepted over plain http, including any 127.x address and
    // [::1], and https is accepted for any host. Each of the five sends exactly one request.
    for (const char* url : {"http://127.0.0.1:8080/api", "http://localhost/api", "http://[::1]:9/x", "http://127.1.2.3",
                            "https://example.test/api.php"}) {
        http.reply(200, R"({"ok":true})");
        EXPECT_TRUE(std::holds_alternative<Unit>(api_logout(new_api_client(url, "t", http.factory())))) << url;
    }
    EXPECT_EQ(http.requests().size(), 5u);
}

// The limit through the real client, shortened to a second: a server that sends its reply a
// byte every 100 ms never resets it (each step's own time-out would wait for ever). The reply
// would take half a minute whole, so a busy machine has room and the limit still decides.
TEST(ApiHostile, ATricklingServerEndsTheCallAtItsLimit) {
    using namespace std::chrono_literals;
    HttpServer server;
    server.on("/api", ScriptedResponse{200, {}, R"({"ok":true,"configs":[]})" + std::string(300, ' '), 0ms, 100ms, true});
    ApiClient client = new_api_client(server.url("/api"), "tok", [] { return make_http_client(); });
    // Lowers the client's own limit to one second, from the 25 seconds the request tests check.
    client.timeout = 1s;
    auto started = std::chrono::steady_clock::now();
    auto r = api_mine(client);
    auto took = std::chrono::steady_clock::now() - started;
    // Stores the elapsed milliseconds as a property in the test report.
    testing::Test::RecordProperty("took_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    ASSERT_TRUE(std::holds_alternative<ApiError>(r));
    EXPECT_EQ(std::get<ApiError>(r).kind, ApiError::Kind::Unreachable);
    EXPECT_EQ(std::get<ApiError>(r).message, "the server took longer than 1 second to answer");
    // The lower bound allows 50 ms of timer slack. The upper bound is loose, so only a call that
    // waits for the whole trickled reply fails it.
    EXPECT_GE(took, 1s - 50ms);
    EXPECT_LT(took, 1s + 10s);
}

}  // namespace
}  // namespace qm
