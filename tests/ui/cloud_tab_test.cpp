#include <gtest/gtest.h>

#include <thread>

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
    test::ScopedEnv xdg{"XDG_DATA_HOME", path_display(tmp / "data")};
    test::FakeHttp http;

    void SetUp() override {
        app = &runner->create([&](CreationContext& cc) {
            AppSeams s = seams();
            s.http_client = http.factory();
            return create_app(cc, false, std::move(s));
        });
        app->login_state = LoginState{LoginState::Kind::SignedIn, Session{"tok", User{3, "bob"}, 0}};
        app->tab = Tab::Cloud;
    }
    ConfigFull scripts_config(nlohmann::json scripts) {
        ConfigFull f;
        f.summary.kind = "scripts";
        f.summary.name = "pack";
        f.payload = {{"scripts", std::move(scripts)}};
        return f;
    }
};

TEST_F(CloudTabTest, FirstShowingLoadsBothListsAnd401SignsOut) {
    http.reply(200, R"({"ok":true,"configs":[]})");
    http.reply(401, R"({"ok":false,"error":"expired"})");
    frame();
    // Both start in the first frame; a quick 401 may already be taken in it, leaving a fresh page.
    if (app->login_state.signed_in()) {
        EXPECT_TRUE(app->cloud.loaded);
        EXPECT_LE(app->cloud.in_flight, 2u);
    }
    ASSERT_TRUE(frames_until([&] { return !app->login_state.signed_in(); }));
    EXPECT_EQ(http.requests().size(), 2u);
    EXPECT_EQ(app->login.notice, std::string(kSessionExpired));
    EXPECT_FALSE(app->cloud.loaded) << "a fresh page";
    EXPECT_FALSE(app->toast) << "a 401 shows no toast";
    for (const HttpRequest& r : http.requests()) EXPECT_EQ(r.headers.at(2).second, "tok");
}

TEST_F(CloudTabTest, UnreachableIsAToastAndKeepsTheSession) {
    http.fail("timed out");
    http.fail("timed out");
    ASSERT_TRUE(frames_until([&] { return app->cloud.in_flight == 0 && app->cloud.loaded; }));
    EXPECT_TRUE(app->login_state.signed_in());
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "can't reach the Quellmark server (timed out)");
    EXPECT_FALSE(app->cloud.mine) << "still loading after a failed first load";
}

TEST_F(CloudTabTest, ScriptsGetFreeNamesAndNoKeys) {
    app->config.cs2.scripts.clear();
    app->config.cs2.scripts.push_back(Script{"JUMP", ScriptKind{AliasScript{"+jump"}}, "SPACE"});
    nlohmann::json s = nlohmann::json::parse(R"([
        {"name":"Jump","kind":{"type":"alias","body":"a"},"key":"F1"},
        {"name":"jump","kind":{"type":"alias","body":"b"},"key":null}])");
    apply_fetched_config(*app, scripts_config(s));
    ASSERT_EQ(app->config.cs2.scripts.size(), 3u);
    EXPECT_EQ(app->config.cs2.scripts[1].name, "Jump (2)");
    EXPECT_EQ(app->config.cs2.scripts[2].name, "jump (3)");
    EXPECT_FALSE(app->config.cs2.scripts[1].key);
    EXPECT_EQ(app->toast->text, "Added 2 script(s) from \"pack\" - bind them in the Scripts or Binds tab.");

    apply_fetched_config(*app, scripts_config(5));
    EXPECT_FALSE(app->toast->ok);
    EXPECT_TRUE(app->toast->text.starts_with("couldn't read scripts: ")) << app->toast->text;
    EXPECT_EQ(app->config.cs2.scripts.size(), 3u);

    ConfigFull other;
    other.summary.kind = "preset";
    apply_fetched_config(*app, other);
    EXPECT_EQ(app->toast->text, "unknown config type \"preset\" - update Quellmark");
}

TEST_F(CloudTabTest, BindsAskFirst) {
    ConfigFull f;
    f.summary.kind = "binds";
    f.summary.name = "mine";
    f.payload = nlohmann::json::parse(R"({"binds":{"space":"+jump","F1":5,"f2":"slot1"}})");
    const KeyBindings before = app->binds.current;
    apply_fetched_config(*app, f);
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(app->pending_confirm->message,
              "Replace the binds editor with \"mine\" by unknown (2 keys)?\n\nNothing is written until you press "
              "Save to account in the Binds tab.");
    EXPECT_EQ(app->binds.current, before);
    auto action = std::move(app->pending_confirm->action);
    action(*app);
    EXPECT_EQ(app->binds.current, (KeyBindings{{"F2", "slot1"}, {"SPACE", "+jump"}}));
}

TEST_F(CloudTabTest, ListsDrawAndDeleteGoesThroughItsConfirmation) {
    http.reply_to("mine", 200, R"({"ok":true,"configs":[{"id":7,"kind":"binds","name":"%s {}","description":"","size":10,"public":false,"downloads":1,"author":null,"updated_at":0}]})");
    http.reply_to("browse", 200, R"({"ok":true,"more":true,"configs":[{"id":9,"kind":"preset","name":"x","description":"d","size":2000,"public":true,"downloads":4,"author":"amy","updated_at":0,"preview":{"code":"bad"}}]})");
    ASSERT_TRUE(frames_until([&] { return app->cloud.in_flight == 0 && app->cloud.mine; }));
    ASSERT_EQ(app->cloud.mine->size(), 1u);
    ASSERT_EQ(app->cloud.browse.size(), 1u);
    EXPECT_TRUE(app->cloud.more);
    frame();  // draws both rows, paging row included

    act_my_configs(*app, MyConfigsClicks{.remove = std::pair<uint64_t, std::string>{7, "%s {}"}});
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(app->pending_confirm->message, "Permanently delete \"%s {}\" from your account?");
    EXPECT_EQ(http.requests().size(), 2u) << "nothing sent before the confirmation";
    http.reply(200, R"({"ok":true})");
    auto action = std::move(app->pending_confirm->action);
    app->pending_confirm.reset();
    action(*app);
    ASSERT_TRUE(frames_until([&] { return http.requests().size() >= 3; }));
    EXPECT_NE(http.requests()[2].body.find("\"id\":7"), std::string::npos) << http.requests()[2].body;
}

TEST_F(CloudTabTest, UploadChecksTheNameAndSendsTheTrimmedForm) {
    http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
    http.reply_to("browse", 200, R"({"ok":true,"more":false,"configs":[]})");
    ASSERT_TRUE(frames_until([&] { return app->cloud.in_flight == 0 && app->cloud.mine; }));
    app->cloud.upload_name = "   ";
    EXPECT_FALSE(submit_upload(*app));
    EXPECT_EQ(app->toast->text, "Give the config a name.");
    app->cloud.upload_name = "  My cross ";
    app->cloud.upload_public = true;
    ASSERT_TRUE(submit_upload(*app));
    ASSERT_TRUE(frames_until([&] { return http.requests().size() >= 3; }));
    auto body = nlohmann::json::parse(http.requests()[2].body);
    EXPECT_EQ(body["name"], "My cross") << body.dump();
    EXPECT_EQ(body["description"], "");
    EXPECT_EQ(body["public"], true);
    EXPECT_EQ(body["kind"], "crosshair");
    EXPECT_TRUE(body["payload"]["code"].is_string());

    app->cloud.upload_kind = ConfigKind::Scripts;
    app->config.cs2.scripts.clear();
    EXPECT_FALSE(submit_upload(*app));
    EXPECT_EQ(app->toast->text, "You have no scripts to upload.");
}

TEST_F(CloudTabTest, AnOlderListReplyArrivingLateIsDropped) {
    http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
    http.reply_to("browse", 200, R"({"ok":true,"more":false,"configs":[]})");
    ASSERT_TRUE(frames_until([&] { return app->cloud.in_flight == 0 && app->cloud.mine; }));
    CloudPage& p = app->cloud;
    EXPECT_EQ(p.mine_request, 1u);
    EXPECT_EQ(p.browse_request, 1u);

    // Two searches asked one after the other; the first one's answer comes last.
    auto browse_reply = [](uint64_t request, uint32_t page, std::string name) {
        CloudMsg m;
        m.kind = CloudMsg::Kind::Browse;
        m.request = request;
        m.page = page;
        ConfigSummary c;
        c.name = std::move(name);
        m.value = BrowseResult{{c}, false};
        return m;
    };
    p.browse_request = 3;
    p.in_flight = 2;
    p.sender.send(browse_reply(3, 1, "newer"));
    p.sender.send(browse_reply(2, 0, "older"));
    drain_cloud_results(*app);
    ASSERT_EQ(p.browse.size(), 1u);
    EXPECT_EQ(p.browse[0].name, "newer");
    EXPECT_EQ(p.page, 1u);
    EXPECT_EQ(p.in_flight, 0u) << "the dropped reply still ends its request";

    CloudMsg old_mine;
    old_mine.kind = CloudMsg::Kind::Mine;
    old_mine.request = 1;
    old_mine.value = std::vector<ConfigSummary>{ConfigSummary{}};
    p.mine_request = 2;
    p.sender.send(std::move(old_mine));
    drain_cloud_results(*app);
    EXPECT_TRUE(p.mine->empty());
}

TEST_F(CloudTabTest, KindAndOrderChoicesAnswerClicksAndUploadFadesWhileBusy) {
    http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
    http.reply_to("browse", 200, R"({"ok":true,"more":false,"configs":[]})");
    ASSERT_TRUE(frames_until([&] { return app->cloud.in_flight == 0 && app->cloud.mine; }));
    auto find = [&](std::string_view label) {
        std::vector<ui::DrawnItem> items;
        ui::record_items(&items);
        frame();
        ui::record_items(nullptr);
        for (const ui::DrawnItem& i : items)
            if (i.label == label) return i.rect;
        ADD_FAILURE() << "no control " << label;
        return ui::Rect{};
    };
    const std::pair<const char*, ConfigKind> kinds[] = {
        {"Full config", ConfigKind::Snapshot}, {"Scripts", ConfigKind::Scripts},
        {"Binds", ConfigKind::Binds}, {"Crosshair", ConfigKind::Crosshair}};
    for (const auto& [label, kind] : kinds) {
        click(find(label).center());
        EXPECT_EQ(app->cloud.upload_kind, kind) << label;
    }
    http.reply_to("browse", 200, R"({"ok":true,"more":false,"configs":[]})");
    click(find("Most used").center());
    EXPECT_EQ(app->cloud.sort, BrowseSort::MostUsed);
    ASSERT_TRUE(frames_until([&] { return app->cloud.in_flight == 0; }));

    // A style number past the known ones.
    app->config.cs2.crosshair.style = 12;
    EXPECT_EQ(upload_summary(*app), "Your current crosshair (Unknown)");

    // Busy: the Upload button is faded and a click sends nothing.
    app->cloud.in_flight = 1;
    app->cloud.upload_name = "x";
    const ui::Rect upload = find("Upload");
    EXPECT_TRUE(test::draw_list_has_color(content_window()->DrawList, ui::with_alpha(ui::rgb(0x242424), 153)));
    const size_t sent = http.requests().size();
    click(upload.center());
    EXPECT_EQ(http.requests().size(), sent);
    app->cloud.in_flight = 0;
}

// A name as long as the upload form allows is cut to its room: "Use" stays in the card and
// answers a click.
TEST_F(CloudTabTest, ALongPublicNameKeepsUseInTheCard) {
    const std::string name(60, 'W');
    http.reply_to("mine", 200, R"({"ok":true,"configs":[]})");
    http.reply_to("browse", 200,
                  R"({"ok":true,"more":false,"configs":[{"id":9,"kind":"binds","name":")" + name +
                      R"(","description":"","size":2,"public":true,"downloads":4,"author":"amy","updated_at":0}]})");
    ASSERT_TRUE(frames_until([&] { return app->cloud.in_flight == 0 && app->cloud.browse.size() == 1; }));
    std::vector<ui::DrawnItem> items;
    ui::record_items(&items);
    frame();
    ui::record_items(nullptr);
    auto use = std::find_if(items.begin(), items.end(), [](const ui::DrawnItem& i) { return i.label == "Use"; });
    ASSERT_NE(use, items.end());
    const ImRect room = content_window()->ContentRegionRect;
    EXPECT_LE(use->rect.max.x, room.Max.x);
    EXPECT_GE(use->rect.min.x, room.Min.x);
    http.reply(200, R"({"ok":true,"config":{"id":9,"kind":"binds","name":"x","description":"","size":2,"public":true,)"
                    R"("downloads":4,"author":"amy","updated_at":0,"payload":{"binds":{}}}})");
    const size_t sent = http.requests().size();
    click(use->rect.center());
    ASSERT_TRUE(frames_until([&] { return http.requests().size() > sent; }));
    EXPECT_NE(http.requests().back().body.find("\"id\":9"), std::string::npos) << http.requests().back().body;
}

TEST(CloudSize, Format) {
    EXPECT_EQ(format_config_size(1023), "1023 B");
    EXPECT_EQ(format_config_size(1024), "1.0 KB");
    EXPECT_EQ(format_config_size(1048576), "1024.0 KB");
}

}  // namespace
}  // namespace qm
