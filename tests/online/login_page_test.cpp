/*
 * Tests the login form's local checks, the host shown for a server address, and LoginPage's flow
 * against a fake server with a data home of its own. LoginPage checks the form before any request,
 * so rejected input never reaches the server. restore_saved signs in from the saved file at once
 * and checks it in the background, and take_result is polled to apply each finished request to a
 * LoginState. end_session clears the state, the saved file and the secret fields together.
 */
#include <gtest/gtest.h>

#include "online/fake_http.hpp"
#include "online/login_page.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

TEST(LoginForm, Checks) {
    struct Case {
        std::string user, password, confirm;
        bool create;
        std::optional<std::string> notice;
    };
    const std::string two_byte4 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // 4 characters, 8 bytes
    // Each row traces one rule. A username of spaces counts as empty, but a password of spaces is
    // still a password when signing in. The length and match rules apply only when creating an
    // account, and length is reported before a mismatch. The last row gets no notice, so its 8
    // bytes meet the length rule.
    const Case cases[] = {
        {"  ", "password", "", false, "Enter a username and password."},
        {"bob", "", "", false, "Enter a username and password."},
        {"bob", "   ", "", false, std::nullopt},
        {"bob", "short", "", false, std::nullopt},
        {"bob", "short", "other", true, "Choose a password with at least 8 characters."},
        {"bob", "longenough", "longenougH", true, "The passwords don't match."},
        {"bob", two_byte4, two_byte4, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_login_form(c.user, c.password, c.confirm, c.create), c.notice) << c.user << "/" << c.password;
}

TEST(LoginForm, ServerHost) {
    // api_host keeps the host and any port of an address with a scheme, and gives an empty string
    // for one without a scheme, even when it has a slash.
    EXPECT_EQ(api_host("https://quellmark.app/quellmark/api.php"), "quellmark.app");
    EXPECT_EQ(api_host("http://h:8080"), "h:8080");
    EXPECT_EQ(api_host("quellmark.app"), "");
    EXPECT_EQ(api_host("a/b"), "");
}

// A home of its own for the saved login, and a server that answers only what a test says.
class LoginPageTest : public ::testing::Test, protected test::DataHome {
protected:
    test::FakeHttp http;
    // Every request the page makes goes through http's factory, so a test decides each reply and
    // can read every request sent.
    const OnlineLink link{"https://example.test/api.php", std::nullopt, http.factory(), nullptr};
};

TEST_F(LoginPageTest, ModeSwitchAndLocalSignOut) {
    LoginPage page;
    EXPECT_FALSE(page.submit(link));
    EXPECT_EQ(page.notice(), "Enter a username and password.");
    page.set_register_mode(false);
    EXPECT_TRUE(page.notice()) << "no switch, the notice stays";
    page.set_register_mode(true);
    EXPECT_TRUE(page.register_mode());
    EXPECT_FALSE(page.notice());
    page.username = "bob";
    page.password = "longenough";
    page.confirm = "other";
    // A mismatch is caught before sending: the page is not busy and the fake server saw no
    // request.
    EXPECT_FALSE(page.submit(link));
    EXPECT_EQ(page.notice(), "The passwords don't match.");
    EXPECT_FALSE(page.busy());
    EXPECT_TRUE(http.requests().empty());

    ASSERT_TRUE(save_session(Session{"tok", User{3, "bob"}, 4102444800}));
    LoginState state{LoginState::Kind::SignedIn, Session{"tok", User{3, "bob"}, 4102444800}};
    page.focus_given = true;
    // focus_given is set first to show that end_session resets it.
    page.end_session(state, "bye");
    EXPECT_EQ(state.kind, LoginState::Kind::SignedOut);
    EXPECT_EQ(state.username(), "");
    EXPECT_FALSE(path_exists(session_path()));
    EXPECT_EQ(page.notice(), "bye");
    EXPECT_EQ(page.username, "bob");
    EXPECT_TRUE(page.password.empty());
    EXPECT_TRUE(page.confirm.empty());
    EXPECT_FALSE(page.focus_given) << "the first field takes the keyboard again";

    LoginPage::continue_offline(state);
    EXPECT_EQ(state.kind, LoginState::Kind::Offline);
    EXPECT_FALSE(state.signed_in());
}

// A check of the saved login that can't reach the server keeps it: offline is not a rejection.
TEST_F(LoginPageTest, UnreachableCheckKeepsTheSavedLogin) {
    ASSERT_TRUE(save_session(Session{"tok", User{3, "bob"}, 4102444800}));
    http.fail("timed out");
    LoginPage page;
    LoginState state;
    page.restore_saved(state, link);
    std::optional<LoginOutcome> o;
    // take_result gives nothing until the background check ends, so it is polled. A failure to
    // reach the server yields an outcome that doesn't end the session.
    ASSERT_TRUE(test::wait_until([&] { return (o = page.take_result(state)).has_value(); }));
    EXPECT_FALSE(o->end_session);
    EXPECT_TRUE(state.signed_in());
    EXPECT_TRUE(path_exists(session_path()));
}

// The check of a saved login answers late, after the user signed out and in again: its
// rejection leaves the new session alone.
TEST_F(LoginPageTest, ALateRejectionOfAnOldLoginLeavesTheNewOneAlone) {
    ASSERT_TRUE(save_session(Session{"tok", User{3, "bob"}, 4102444800}));
    // The check's reply is held until check->release(), which lets the test put a sign-out and a
    // new sign-in before it.
    auto check = http.hold_to("me", 401, R"({"ok":false,"error":"expired"})");
    LoginPage page;
    LoginState state;
    page.restore_saved(state, link);
    EXPECT_EQ(state.username(), "bob") << "signed in at once";
    ASSERT_TRUE(test::wait_until([&] { return http.requests().size() == 1; }));
    // The check's third header carries the saved token.
    EXPECT_EQ(http.requests()[0].headers.at(2).second, "tok");

    http.reply_to("logout", 200, R"({"ok":true})");
    page.logout(link);
    page.end_session(state, std::nullopt);
    EXPECT_FALSE(state.signed_in());
    page.username = "bob";
    page.password = "pw";
    http.reply_to("login", 200, R"({"ok":true,"token":"new","user":{"id":3,"username":"bob"},"expires_at":4102444800})");
    ASSERT_TRUE(page.submit(link));
    // The logout's and the sign-in's results, in either order.
    int taken = 0;
    // taken counts across calls, so take(3) waits for just one more outcome after take(2). No
    // outcome may end the session, not even the held rejection once released.
    auto take = [&](int until) {
        return test::wait_until([&] {
            if (std::optional<LoginOutcome> o = page.take_result(state)) {
                ++taken;
                EXPECT_FALSE(o->end_session);
            }
            return taken == until;
        });
    };
    ASSERT_TRUE(take(2));
    ASSERT_TRUE(state.signed_in());
    check->release();
    ASSERT_TRUE(take(3));
    // The late 401 for the old token left the new session, its saved file and the empty notice
    // untouched.
    EXPECT_EQ(state.session->token, "new");
    EXPECT_FALSE(page.notice());
    EXPECT_TRUE(path_exists(session_path()));
}

}  // namespace
}  // namespace qm
