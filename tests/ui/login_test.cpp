/*
 * Drives the app's sign-in page through a fake HTTP client. Each test queues a canned reply or a
 * failure, submits the form, and runs frames until the asynchronous request settles. It then
 * checks the login state, the saved session file, the page's notice, the toast and the request
 * bodies sent. LoginTest::start builds the app with the fixture's seams but swaps in the fake
 * client, so replies and saved sessions meant for start-up must be set before it runs. A last test
 * covers character-aware truncation of field text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/fs.hpp"
#include "online/fake_http.hpp"
#include "ui/app_fixture.hpp"
#include "ui/pages/login.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {
namespace {

// A successful login reply with token "tok" and user bob, shared by several tests.
constexpr const char* kSessionReply =
    R"({"ok":true,"token":"tok","user":{"id":3,"username":"bob"},"expires_at":4102444800})";

class LoginTest : public test::AppFixture {
protected:
    // Holds the next reply or failure to give, and records every request sent, in order, in
    // requests().
    test::FakeHttp http;

    App& start() {
        // Captures by reference so the factory hands the app this fixture's http; the created app
        // is kept in the fixture's app pointer.
        app = &runner->create([&](CreationContext& cc) {
            AppSeams s = seams();
            // Only the HTTP client is replaced; every other seam stays as the fixture provides it.
            s.http_client = http.factory();
            return create_app(cc, false, std::move(s));
        });
        return *app;
    }
};

TEST_F(LoginTest, SignInSavesTheLoginAndShowsTheTabs) {
    start();
    // Filled in before the page shows: its first field takes the keyboard, and an active
    // field keeps its own copy of the text.
    app->login_page.username = "  bob ";
    // The spaces are deliberate: the request must trim the username but send the password exactly
    // as typed.
    app->login_page.password = " pw ";
    frame();
    EXPECT_EQ(app->login_state.kind, LoginState::Kind::SignedOut);
    EXPECT_EQ(content_window(), nullptr) << "the sign-in page fills the window";

    http.reply(200, kSessionReply);
    // submit returns true only when a request was started; the reply is queued beforehand so it is
    // ready when the request runs.
    ASSERT_TRUE(app->login_page.submit(online_link(*app)));
    EXPECT_TRUE(app->login_page.busy());
    // While busy, a second submit is refused and sends nothing.
    EXPECT_FALSE(app->login_page.submit(online_link(*app))) << "one request at a time";
    ASSERT_TRUE(frames_until([&] { return app->login_state.signed_in(); }));
    // The username arrives trimmed, the password untouched, and remember defaults to true.
    EXPECT_EQ(http.requests().at(0).body,
              R"({"action":"login","password":" pw ","remember":true,"username":"bob"})");
    EXPECT_EQ(app->login_state.username(), "bob");
    // After success the password is cleared, but the username field keeps its untrimmed text.
    EXPECT_TRUE(app->login_page.password.empty());
    EXPECT_EQ(app->login_page.username, "  bob ");
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Welcome, bob!");
    EXPECT_TRUE(path_exists(session_path()));
    // The tabs appear only in the frame after the sign-in.
    frame();
    EXPECT_NE(content_window(), nullptr);
    EXPECT_EQ(online_link(*app).token, "tok");
}

TEST_F(LoginTest, FailuresShowInTheForm) {
    start();
    app->login_page.username = "bob";
    app->login_page.password = "pw";
    http.fail("connection refused");
    ASSERT_TRUE(app->login_page.submit(online_link(*app)));
    ASSERT_TRUE(frames_until([&] { return !app->login_page.busy(); }));
    EXPECT_EQ(app->login_page.notice(), "can't reach the Quellmark server (connection refused)");
    // unreachable is set for a transport failure; a 403 from a working server below leaves it
    // false.
    EXPECT_TRUE(app->login_page.unreachable());
    EXPECT_FALSE(app->toast);

    http.reply(403, R"({"ok":false,"error":"wrong password"})");
    ASSERT_TRUE(app->login_page.submit(online_link(*app)));
    ASSERT_TRUE(frames_until([&] { return !app->login_page.busy(); }));
    EXPECT_EQ(app->login_page.notice(), "wrong password");
    EXPECT_FALSE(app->login_page.unreachable());
    EXPECT_EQ(app->login_state.kind, LoginState::Kind::SignedOut);

    app->login_page.username = "   ";
    // A whitespace-only username is rejected locally, so the request count stays at the two above.
    EXPECT_FALSE(app->login_page.submit(online_link(*app)));
    EXPECT_EQ(app->login_page.notice(), "Enter a username and password.");
    EXPECT_EQ(http.requests().size(), 2u);
}

TEST_F(LoginTest, SignInWithoutRememberDeletesTheSavedLogin) {
    ASSERT_TRUE(save_session(Session{"old", User{1, "old"}, 4102444800}));
    // With a saved session, start signs in at once and checks the token with this reply.
    http.reply(200, R"({"ok":true,"user":{"id":1,"username":"old"}})");  // the start-up check
    start();
    ASSERT_TRUE(app->login_state.signed_in());
    // Waits until the start-up check has taken its reply before the logout reply is queued.
    ASSERT_TRUE(frames_until([&] { return http.requests().size() == 1; }));
    http.reply(200, R"({"ok":true})");  // the logout
    // sign_out clears the state and the file at once; the logout request goes out afterwards.
    sign_out(*app);
    EXPECT_EQ(app->login_state.kind, LoginState::Kind::SignedOut);
    EXPECT_FALSE(path_exists(session_path()));
    ASSERT_TRUE(frames_until([&] { return http.requests().size() == 2; }));
    EXPECT_EQ(http.requests()[1].body, R"({"action":"logout"})");
    // The logout authenticates with the old session's token in the second header.
    EXPECT_EQ(http.requests()[1].headers.at(1).second, "Bearer old");

    ASSERT_TRUE(save_session(Session{"old", User{1, "old"}, 4102444800}));
    // With remember off, a successful sign-in deletes a session file saved earlier.
    app->login_page.remember = false;
    app->login_page.username = "bob";
    app->login_page.password = "pw";
    http.reply(200, kSessionReply);
    ASSERT_TRUE(app->login_page.submit(online_link(*app)));
    ASSERT_TRUE(frames_until([&] { return app->login_state.signed_in(); }));
    EXPECT_FALSE(path_exists(session_path()));
}

TEST_F(LoginTest, RejectedSavedLoginSignsOut) {
    ASSERT_TRUE(save_session(Session{"tok", User{3, "bob"}, 4102444800}));
    http.reply(401, R"({"ok":false,"error":"expired"})");
    start();
    // A saved session shows as signed in before the server has answered.
    EXPECT_TRUE(app->login_state.signed_in()) << "the tabs show at once";
    ASSERT_TRUE(frames_until([&] { return !app->login_state.signed_in(); }));
    // A 401 on the start-up check signs out, explains why in the form and deletes the file.
    EXPECT_EQ(app->login_page.notice(), std::string(kSavedLoginExpired));
    EXPECT_FALSE(path_exists(session_path()));
    const HttpRequest r = http.requests().at(0);
    EXPECT_EQ(r.body, R"({"action":"me"})");
}

// The local tools must stay reachable whenever the server cannot serve; a refusal by a
// working server (a wrong password, a taken name) is answered in the form instead.
TEST_F(LoginTest, OfflineIsOfferedWhenTheServerCouldNotServe) {
    struct Case {
        const char* name;
        // With no status and no address, body is the transport error handed to http.fail.
        std::optional<int> status;  // none: no reply at all
        std::string body;
        bool register_mode;
        bool offered;
        const char* address = nullptr;  // set: the server's address, refused before any request
    };
    const Case cases[] = {
        {"unreachable", std::nullopt, "connection refused", false, true},
        {"down for maintenance", 503, "<html>Service Unavailable</html>", false, true},
        {"failing in the API's words", 500, R"({"ok":false,"error":"database down"})", false, true},
        {"another site at the address", 200, "<html>welcome</html>", false, true},
        {"JSON that is not the API's", 404, R"({"message":"not found"})", false, true},
        {"a redirect", 302, "", false, true},
        {"wrong password", 401, R"({"ok":false,"error":"wrong username or password"})", false, false},
        {"registration refused", 409, R"({"ok":false,"error":"that name is taken"})", true, false},
        {"an address it never asks", std::nullopt, "", false, true, "quellmark.example/api"},
    };
    constexpr std::string_view kOffline = "Continue offline (cloud features disabled)";
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts signed out so the offline link can appear again.
        app->login_state = LoginState{};
        app->login_page.set_register_mode(c.register_mode);
        app->login_page.username = "bob";
        app->login_page.password = app->login_page.confirm = "password1";
        // The real address is kept and restored after the case, so later cases reach the fake
        // client.
        const std::string address = app->config.online.api_url;
        if (c.address)
            app->config.online.api_url = c.address;
        else if (c.status)
            http.reply(*c.status, c.body);
        else
            http.fail(c.body);
        const size_t asked = http.requests().size();
        ASSERT_TRUE(app->login_page.submit(online_link(*app)));
        ASSERT_TRUE(frames_until([&] { return !app->login_page.busy(); }));
        app->config.online.api_url = address;
        // A refused address sends nothing; every other case sends exactly one request.
        EXPECT_EQ(http.requests().size(), asked + (c.address ? 0 : 1));
        const std::vector<ui::DrawnItem> drawn = drawn_items();
        auto link = std::find_if(drawn.begin(), drawn.end(), [&](const ui::DrawnItem& i) { return i.label == kOffline; });
        // The notice is printed on failure to show why the link was or wasn't drawn.
        ASSERT_EQ(link != drawn.end(), c.offered) << app->login_page.notice().value_or("");
        if (!c.offered) continue;
        click(link->rect.center());
        EXPECT_EQ(app->login_state.kind, LoginState::Kind::Offline);
    }
}

// Limits count UTF-8 characters: 3 keeps a, ä (2 bytes) and € (3 bytes), six bytes in all; 5
// exceeds the four characters left and changes nothing; 0 empties the string.
TEST(LimitedField, TruncatesByCharactersNeverInsideOne) {
    std::string s = "a\xC3\xA4\xE2\x82\xACz";  // a, ä, €, z
    ui::truncate_chars(s, 3);
    EXPECT_EQ(s, "a\xC3\xA4\xE2\x82\xAC");
    ui::truncate_chars(s, 5);
    EXPECT_EQ(s, "a\xC3\xA4\xE2\x82\xAC");
    ui::truncate_chars(s, 0);
    EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace qm
