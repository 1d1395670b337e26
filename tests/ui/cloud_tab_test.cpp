/*
 * Tests the Cloud tab of the whole App against a fake HTTP client, signed in as user 3 "bob" with
 * the token "tok". Replies are queued by request word with reply_to, or in order with reply;
 * hold_to keeps one back until released. Each test drives frames and clicks, then checks the
 * page's lists, the toasts, the pending confirmation and the request bodies sent. A confirmation
 * is answered by moving its action out, clearing pending_confirm and running the action on the
 * App. Results are read only after frames_until sees in_flight() back at zero.
 */
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "online/fake_http.hpp"
#include "ui/app_fixture.hpp"
#include "ui/pages/cloud_tab.hpp"
#include "ui/pages/login.hpp"
#include "ui/widgets.hpp"

namespace qm {
namespace {

class CloudTabTest : public test::AppFixture {
protected:
    test::FakeHttp http;

    // The App is created here rather than by make() so that the fake's factory is in the seams
    // before creation. No frame is drawn, so each test decides what the first showing of the tab
    // gets.
    void SetUp() override {
        app = &runner->create([&](CreationContext& cc) {
            AppSeams s = seams();
            s.http_client = http.factory();
            return create_app(cc, false, std::move(s));
        });
        app->login_state = LoginState{LoginState::Kind::SignedIn, Session{"tok", User{3, "bob"}, 0}};
        app->tab = Tab::Cloud;
    }
    // With the default empty string, both lists come back empty; mine() is set only once its
    // answer has been taken.
    void load_lists(std::string browse_configs = "") {
        http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
        http.reply_to("browse", 200, R"({"ok":true,"more":false,"configs":[)" + browse_configs + "]}");
        ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0 && app->cloud_page.mine(); }));
    }
};

TEST_F(CloudTabTest, FirstShowingLoadsBothListsAnd401SignsOut) {
    // Given in order: the first request sent gets the 200 and the second gets the 401.
    http.reply(200, R"({"ok":true,"configs":[]})");
    http.reply(401, R"({"ok":false,"error":"expired"})");
    frame();
    // Both start in the first frame; a quick 401 may already be taken in it, leaving a fresh page.
    if (app->login_state.signed_in()) {
        EXPECT_TRUE(app->cloud_page.loaded());
        EXPECT_LE(app->cloud_page.in_flight(), 2u);
    }
    ASSERT_TRUE(frames_until([&] { return !app->login_state.signed_in(); }));
    // Only the two list loads are sent; a 401 is not retried.
    EXPECT_EQ(http.requests().size(), 2u);
    EXPECT_EQ(app->login_page.notice(), std::string(kSessionExpired));
    EXPECT_FALSE(app->cloud_page.loaded()) << "a fresh page";
    EXPECT_FALSE(app->toast) << "a 401 shows no toast";
    // The third header of every request carries the session token.
    for (const HttpRequest& r : http.requests()) EXPECT_EQ(r.headers.at(2).second, "tok");
}

TEST_F(CloudTabTest, UnreachableIsAToastAndKeepsTheSession) {
    // Both list loads fail, so two failures are queued.
    http.fail("timed out");
    http.fail("timed out");
    ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0 && app->cloud_page.loaded(); }));
    EXPECT_TRUE(app->login_state.signed_in());
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "can't reach the Quellmark server (timed out)");
    // mine() stays unset after a failed first load, unlike loaded().
    EXPECT_FALSE(app->cloud_page.mine()) << "still loading after a failed first load";
}

// "Sign out" ends the session on the server and here, and the next sign-in starts a fresh page.
TEST_F(CloudTabTest, SignOutClickEndsTheSessionAndTheLists) {
    load_lists();
    http.reply_to("logout", 200, R"({"ok":true})");
    click(drawn_rect("Sign out").center());
    // One more frame lets the click's sign-out take effect.
    frame();
    EXPECT_FALSE(app->login_state.signed_in());
    EXPECT_FALSE(app->cloud_page.loaded()) << "a fresh page";
    std::optional<HttpRequest> logout;
    // The logout request is looked for by its body, polling until it has been recorded.
    ASSERT_TRUE(test::wait_until([&] {
        for (const HttpRequest& r : http.requests())
            if (r.body.find("logout") != std::string::npos) logout = r;
        return logout.has_value();
    }));
    EXPECT_EQ(logout->headers.at(2).second, "tok") << "the session that ends is named";
}

TEST_F(CloudTabTest, ListsDrawAndDeleteGoesThroughItsConfirmation) {
    // The name holds format characters; the confirmation message at the delete must show them
    // literally.
    http.reply_to("mine", 200, R"({"ok":true,"configs":[{"id":7,"kind":"binds","name":"%s {}","description":"","size":10,"public":false,"downloads":1,"author":null,"updated_at":0}]})");
    http.reply_to("browse", 200, R"({"ok":true,"more":true,"configs":[{"id":9,"kind":"preset","name":"x","description":"d","size":2000,"public":true,"downloads":4,"author":"amy","updated_at":0,"preview":{"code":"bad"}}]})");
    ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0 && app->cloud_page.mine(); }));
    ASSERT_EQ(app->cloud_page.mine()->size(), 1u);
    ASSERT_EQ(app->cloud_page.browsed().size(), 1u);
    EXPECT_TRUE(app->cloud_page.more());
    frame();  // draws both rows, paging row included

    // Calls the list's action with a remove click for id 7 instead of finding the row's button.
    act_my_configs(app->cloud_page, page_needs(*app, app->cloud_page), app->page_context(),
                   MyConfigsClicks{.remove = std::pair<uint64_t, std::string>{7, "%s {}"}});
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(app->pending_confirm->message, "Permanently delete \"%s {}\" from your account?");
    // The two requests are the initial "mine" and "browse" loads.
    EXPECT_EQ(http.requests().size(), 2u) << "nothing sent before the confirmation";
    http.reply(200, R"({"ok":true})");
    auto action = std::move(app->pending_confirm->action);
    app->pending_confirm.reset();
    action(*app);
    ASSERT_TRUE(frames_until([&] { return http.requests().size() >= 3; }));
    // The third request is the delete, naming the config by its id.
    EXPECT_NE(http.requests()[2].body.find("\"id\":7"), std::string::npos) << http.requests()[2].body;
}

TEST_F(CloudTabTest, KindAndOrderChoicesAnswerClicksAndUploadFadesWhileBusy) {
    load_lists();
    const std::pair<const char*, ConfigKind> kinds[] = {
        {"Full config", ConfigKind::Snapshot}, {"Scripts", ConfigKind::Scripts},
        {"Binds", ConfigKind::Binds}, {"Crosshair", ConfigKind::Crosshair}};
    for (const auto& [label, kind] : kinds) {
        click(drawn_rect(label).center());
        EXPECT_EQ(app->cloud_page.upload_kind, kind) << label;
    }
    // A new order fetches the browse list again, so its reply is queued before the click.
    http.reply_to("browse", 200, R"({"ok":true,"more":false,"configs":[]})");
    click(drawn_rect("Most used").center());
    EXPECT_EQ(app->cloud_page.sort, BrowseSort::MostUsed);
    ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0; }));

    // Busy while a refresh runs: the Upload button is faded and a click sends nothing.
    auto refresh = http.hold_to("mine", 200, R"({"ok":true,"configs":[]})");
    click(drawn_rect("Refresh").center());
    ASSERT_EQ(app->cloud_page.in_flight(), 1u);
    app->cloud_page.upload_name = "x";
    const ui::Rect upload = drawn_rect("Upload");
    // The Upload fill drawn at alpha 153 of 255 is the faded look.
    EXPECT_TRUE(test::draw_list_has_color(content_window()->DrawList, ui::with_alpha(ui::rgb(0x242424), 153)));
    click(upload.center());
    EXPECT_EQ(app->cloud_page.in_flight(), 1u);
    refresh->release();
    ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0; }));
    // No request body names an upload, so the busy click sent nothing.
    for (const HttpRequest& r : http.requests()) EXPECT_EQ(r.body.find("upload"), std::string::npos) << r.body;
}

TEST_F(CloudTabTest, UploadButtonSendsTheFormOrSaysWhy) {
    load_lists();
    // With no name the form is refused with a toast and nothing is sent.
    click(drawn_rect("Upload").center());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "Give the config a name.");

    // Surrounding spaces are trimmed: the request carries "My cross".
    app->cloud_page.upload_name = "  My cross ";
    http.reply_to("upload", 200,
                  R"({"ok":true,"config":{"id":5,"kind":"crosshair","name":"My cross","description":"","size":9,)"
                  R"("public":false,"downloads":0,"author":"bob","updated_at":0}})");
    // A successful upload fetches "mine" again, so that reply is queued too.
    http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
    click(drawn_rect("Upload").center());
    ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0 && app->toast->ok; }));
    EXPECT_EQ(app->toast->text, "Uploaded \"My cross\".");
    EXPECT_TRUE(app->cloud_page.upload_name.empty());
    // Request 2 is the upload, after the two list loads.
    auto body = nlohmann::json::parse(http.requests().at(2).body);
    EXPECT_EQ(body["name"], "My cross") << body.dump();
    EXPECT_EQ(body["kind"], "crosshair");
}

// "Use": binds wait for a yes before they replace the editor's; a full config is filed as a
// snapshot and listed at once.
TEST_F(CloudTabTest, UseAsksBeforeLoadingBindsAndListsAFullConfig) {
    // Fields shared by the browse entry and the fetched config.
    const std::string summary =
        R"("id":9,"kind":"binds","name":"mine","description":"","size":2,"public":true,"downloads":4,)"
        R"("author":"amy","updated_at":0)";
    load_lists("{" + summary + "}");
    http.reply_to("get", 200,
                  R"({"ok":true,"config":{)" + summary + R"(,"payload":{"binds":{"space":"+jump","F1":5,"f2":"slot1"}}}})");
    const KeyBindings before = app->binds_page.current;
    click(drawn_rect("Use").center());
    ASSERT_TRUE(frames_until([&] { return app->pending_confirm.has_value(); }));
    EXPECT_EQ(app->pending_confirm->message,
              "Replace the binds editor with \"mine\" by amy (2 keys)?\n\nNothing is written until you press "
              "Save to account in the Binds tab.");
    // Until the action runs, the editor still holds its earlier binds.
    EXPECT_EQ(app->binds_page.current, before);
    auto action = std::move(app->pending_confirm->action);
    app->pending_confirm.reset();
    action(*app);
    EXPECT_EQ(app->binds_page.current, (KeyBindings{{"F2", "slot1"}, {"SPACE", "+jump"}}));
    EXPECT_EQ(app->toast->text, "Binds loaded into the editor - review them in the Binds tab, then Save to account.");

    // The same entry turned into a full config whose payload holds one file.
    nlohmann::json full = nlohmann::json::parse("{" + summary + "}");
    full["kind"] = "snapshot";
    full["name"] = "pro";
    full["payload"] = build_payload({{"local/cfg/a.cfg", "A"}});
    http.reply_to("get", 200, nlohmann::json{{"ok", true}, {"config", full}}.dump());
    ASSERT_TRUE(app->snapshots.empty());
    click(drawn_rect("Use").center());
    // A full config needs no confirmation: the snapshot is filed as soon as the answer comes.
    ASSERT_TRUE(frames_until([&] { return !app->snapshots.empty(); }));
    EXPECT_EQ(app->snapshots[0].meta.name, "pro");
    EXPECT_EQ(app->toast->text, "Saved \"pro\" as a snapshot (1 file) - restore it from the Configs tab.");
}

// A name as long as the upload form allows is cut to its room: "Use" stays in the card and
// answers a click.
TEST_F(CloudTabTest, ALongPublicNameKeepsUseInTheCard) {
    const std::string name(60, 'W');
    http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
    http.reply_to("browse", 200,
                  R"({"ok":true,"more":false,"configs":[{"id":9,"kind":"binds","name":")" + name +
                      R"(","description":"","size":2,"public":true,"downloads":4,"author":"amy","updated_at":0}]})");
    ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0 && app->cloud_page.browsed().size() == 1; }));
    // Recording is on for exactly one frame, collecting each drawn control's label and rectangle.
    std::vector<ui::DrawnItem> items;
    ui::record_items(&items);
    frame();
    ui::record_items(nullptr);
    auto use = std::find_if(items.begin(), items.end(), [](const ui::DrawnItem& i) { return i.label == "Use"; });
    ASSERT_NE(use, items.end());
    // Use must lie wholly inside the window's content region, not pushed past it by the long name.
    const ImRect room = content_window()->ContentRegionRect;
    EXPECT_LE(use->rect.max.x, room.Max.x);
    EXPECT_GE(use->rect.min.x, room.Min.x);
    // An in-order reply for the "get" the click sends.
    http.reply(200, R"({"ok":true,"config":{"id":9,"kind":"binds","name":"x","description":"","size":2,"public":true,)"
                    R"("downloads":4,"author":"amy","updated_at":0,"payload":{"binds":{}}}})");
    // Counted first, so the wait sees the one new request the click adds.
    const size_t sent = http.requests().size();
    click(use->rect.center());
    ASSERT_TRUE(frames_until([&] { return http.requests().size() > sent; }));
    EXPECT_NE(http.requests().back().body.find("\"id\":9"), std::string::npos) << http.requests().back().body;
}

}  // namespace
}  // namespace qm
