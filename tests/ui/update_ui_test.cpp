/*
 * Tests the update page, driving the app with a fake HTTP client and with seams for the config and
 * the restart. UpdateUiTest builds each app through seams() and shares state with the tests
 * through its fields. The config reads auto_check, every request goes through CountingClient, and
 * each restart records the version it was asked for. Tests either click the page's buttons and
 * wait with settle(), or post CheckFinished and InstallFinished messages through send(). Between
 * steps they flip client->fail, restart_error or auto_check to steer the next outcome, and they
 * set page state through UpdatePageTestAccess to check the control text and the confirm dialog.
 */
#include "ui/pages/update_ui.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "support/update_page_access.hpp"
#include "ui/app_fixture.hpp"

namespace qm {
namespace {

using test::flat_button_rects;

// Answers every request with a manifest of the running version: "up to date".
class CountingClient final : public HttpClient {
public:
    // Ignores the request and the progress callback. It counts the call before checking fail, so
    // failed requests count too. The manifest's version 0.2.0 is what the page reports as up to
    // date.
    Result<HttpResponse> send(const HttpRequest&, const std::function<void(uint64_t)>&) override {
        ++requests;
        if (fail) return Error("connection refused");
        return HttpResponse{200, R"({"version":"0.2.0","url":"https://x/q.exe","sha256":"00","size":1,"notes":"","published":"","signature":""})"};
    }
    // Atomic because the test reads requests and sets fail while a check may still be running.
    std::atomic<int> requests{0};
    std::atomic<bool> fail{false};
};

// Only version, size and notes are set; all other manifest fields keep their defaults.
Manifest manifest(std::string version, uint64_t size, std::string notes = "") {
    Manifest m;
    m.version = std::move(version);
    m.size = size;
    m.notes = std::move(notes);
    return m;
}

class UpdateUiTest : public test::AppFixture {
protected:
    std::shared_ptr<CountingClient> client = std::make_shared<CountingClient>();
    bool auto_check = false;
    std::vector<std::string> restarts;
    std::optional<std::string> restart_error;

    AppSeams seams() override {
        AppSeams s = AppFixture::seams();
        // The lambda reads auto_check when the config is loaded, so the field must be set before
        // start().
        s.load_config = [this] {
            Config c = default_config();
            c.online.auto_check_updates = auto_check;
            return c;
        };
        s.update_env = UpdateEnv{client};
        // Records each requested version. It fails with restart_error when one is set; otherwise
        // it returns an empty Status, which means success.
        s.start_updated_version = [this](std::string_view v) -> Status {
            restarts.emplace_back(v);
            if (restart_error) return Error(*restart_error);
            return {};
        };
        return s;
    }
    App& start() { return open(Tab::Misc); }
    // Frames until the running check has been taken.
    void settle() {
        // ASSERT_TRUE inside a void helper returns only from settle(), not from the calling test.
        ASSERT_TRUE(frames_until([&] { return !app->update_page.checking(); }));
    }
    // The frame after the post lets the page take the message before the test checks its state.
    void send(UpdateMsg msg) {
        UpdatePageTestAccess::post(app->update_page, std::move(msg));
        frame();
    }
    std::vector<ui::Rect> buttons() { return flat_button_rects(content_window()->DrawList); }
};

TEST_F(UpdateUiTest, AutomaticCheckOnlyWhenTheSettingIsOn) {
    start();
    settle();
    EXPECT_EQ(client->requests, 0);
    EXPECT_FALSE(app->update_page.status().has_value());
    // Turning the setting on later waits for the next start.
    app->config.online.auto_check_updates = true;
    frame();
    settle();
    EXPECT_EQ(client->requests, 0);
    // Destroying the window and opening a new one makes the next start() load the config again,
    // this time with auto_check set.
    destroy();

    new_window();
    auto_check = true;
    start();
    settle();
    EXPECT_EQ(client->requests, 1);
    // Automatic: the status only, no toast.
    EXPECT_EQ(app->update_page.status(), "You're up to date (v0.2.0).");
    EXPECT_FALSE(app->toast.has_value());
    // A further frame sends no second request: there is one automatic check per start.
    frame();
    EXPECT_EQ(client->requests, 1);
}

TEST_F(UpdateUiTest, CheckNowReportsTheOutcome) {
    start();
    std::vector<ui::Rect> b = buttons();
    ASSERT_GE(b.size(), 1u);
    // The first flat button is "Check now".
    click(b[0].center());
    settle();
    EXPECT_EQ(client->requests, 1);
    EXPECT_EQ(app->update_page.status(), "You're up to date (v0.2.0).");
    ASSERT_TRUE(app->toast.has_value());
    EXPECT_TRUE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "Quellmark v0.2.0 is the latest version.");

    // Flipping fail between clicks makes the next check take the failure path.
    client->fail = true;
    b = buttons();
    click(b[0].center());
    settle();
    ASSERT_TRUE(app->update_page.status().has_value());
    EXPECT_TRUE(app->update_page.status()->starts_with("Update check failed: couldn't reach the update server"))
        << *app->update_page.status();
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, *app->update_page.status());
    EXPECT_EQ(log_lines().at(0).substr(10), "ERROR " + *app->update_page.status());
}

TEST_F(UpdateUiTest, MessagesFromTheChannel) {
    start();
    // The page is marked as checking so that the CheckFinished message ends a check that is
    // running.
    UpdatePageTestAccess::set_checking(app->update_page);
    send(CheckFinished{manifest("0.3.0", 10), false});
    EXPECT_FALSE(app->update_page.checking());
    EXPECT_EQ(app->update_page.status(), "Version 0.3.0 is available.");
    ASSERT_TRUE(app->update_page.available().has_value());
    EXPECT_FALSE(app->toast.has_value());
    EXPECT_EQ(update_control_text(app->update_page), "\xE2\xAC\x86 Update v0.3.0");
    // The card now offers the install.
    frame();
    EXPECT_EQ(buttons().size(), 4u);  // Check now, Update now, the Files card's two

    // A later failure keeps the known release.
    send(CheckFinished{UpdateFailed{"boom"}, false});
    EXPECT_EQ(app->update_page.status(), "Update check failed: boom");
    EXPECT_EQ(app->update_page.available()->version, "0.3.0");
    EXPECT_FALSE(app->toast.has_value());
    // With no toast, the activity list keeps it.
    EXPECT_EQ(log_lines().at(0).substr(10), "ERROR Update check failed: boom");

    UpdatePageTestAccess::set_installing(app->update_page, true);
    UpdatePageTestAccess::set_downloaded(app->update_page, 5);
    frame();
    // 5 downloaded of the manifest's size 10 gives 50%. While installing, repaints are asked for
    // every 100 ms.
    EXPECT_EQ(update_control_text(app->update_page), "\xE2\xAC\x87 Updating\xE2\x80\xA6 50%");
    EXPECT_EQ(runner->frame.repaint_after, std::chrono::milliseconds(100));
    EXPECT_EQ(buttons().size(), 3u);  // no "Update now" while installing

    send(InstallFinished{std::string("downloading the update failed")});
    EXPECT_FALSE(app->update_page.installing());
    EXPECT_EQ(app->toast->text, "Update failed: downloading the update failed");
    EXPECT_FALSE(app->toast->ok);

    UpdatePageTestAccess::set_installing(app->update_page, true);
    restart_error = "couldn't start the new version: access denied";
    // An empty InstallFinished is a success, so the restart seam is called with the running
    // version. Here it fails, so the window stays open.
    send(InstallFinished{});
    EXPECT_EQ(restarts, std::vector<std::string>{"0.2.0"});
    EXPECT_FALSE(app->update_page.installing());
    EXPECT_EQ(app->toast->text,
              "Update installed - please restart Quellmark (couldn't start the new version: access denied).");
    EXPECT_EQ(runner->frame.close_requests, 0);

    UpdatePageTestAccess::set_installing(app->update_page, true);
    restart_error.reset();
    // A restart that succeeds leaves installing set and asks for the window to close once.
    send(InstallFinished{});
    EXPECT_EQ(restarts.size(), 2u);
    EXPECT_TRUE(app->update_page.installing());
    EXPECT_EQ(runner->frame.close_requests, 1);
}

TEST_F(UpdateUiTest, PercentageWithoutAKnownSize) {
    start();
    UpdatePageTestAccess::set_installing(app->update_page, true);
    UpdatePageTestAccess::set_downloaded(app->update_page, 3);
    // With no manifest, or one of size 0, the downloaded count is shown as if the size were 1: 3
    // gives 300%.
    EXPECT_EQ(update_control_text(app->update_page), "\xE2\xAC\x87 Updating\xE2\x80\xA6 300%");
    UpdatePageTestAccess::set_available(app->update_page, manifest("0.3.0", 0));
    EXPECT_EQ(update_control_text(app->update_page), "\xE2\xAC\x87 Updating\xE2\x80\xA6 300%");
    UpdatePageTestAccess::set_available(app->update_page, manifest("0.3.0", 7));
    // 3 of 7 is 42.86%, which is shown as 42%.
    EXPECT_EQ(update_control_text(app->update_page), "\xE2\xAC\x87 Updating\xE2\x80\xA6 42%");
    UpdatePageTestAccess::set_installing(app->update_page, false);
    UpdatePageTestAccess::set_available(app->update_page, std::nullopt);
    // Neither installing nor anything available: no control text at all.
    EXPECT_FALSE(update_control_text(app->update_page).has_value());
}

TEST_F(UpdateUiTest, OfferAsksBeforeInstalling) {
    start();
    // With no release available, nothing is offered.
    offer_update(app->update_page, page_needs(*app, app->update_page), app->page_context());
    EXPECT_FALSE(app->pending_confirm.has_value());

    // 3 * 1048576 + 524288 bytes is 3.5 MiB, shown as "3.5 MB".
    UpdatePageTestAccess::set_available(app->update_page, manifest("0.3.0", 3 * 1048576 + 524288, "Fixes."));
    offer_update(app->update_page, page_needs(*app, app->update_page), app->page_context());
    ASSERT_TRUE(app->pending_confirm.has_value());
    EXPECT_EQ(app->pending_confirm->title, "Update to v0.3.0?");
    EXPECT_EQ(app->pending_confirm->message,
              "Fixes.\n\nQuellmark will download the update (3.5 MB), verify its signature and restart.");
    EXPECT_EQ(app->pending_confirm->button, "Update & restart");
    EXPECT_FALSE(app->update_page.installing());

    UpdatePageTestAccess::set_available(app->update_page, manifest("0.3.0", 10));
    offer_update(app->update_page, page_needs(*app, app->update_page), app->page_context());
    // Empty notes are replaced by "No release notes."
    EXPECT_TRUE(app->pending_confirm->message.starts_with("No release notes.\n\n"));
    // The action installs the copy taken when asked, whatever a later check finds.
    UpdatePageTestAccess::set_available(app->update_page, manifest("0.4.0", 10));
    client->fail = true;
    auto action = std::move(app->pending_confirm->action);
    app->pending_confirm.reset();
    action(*app);
    EXPECT_TRUE(app->update_page.installing());
    EXPECT_TRUE(frames_until([&] { return !app->update_page.installing(); }));
    EXPECT_EQ(app->toast->text, "Update failed: downloading the update failed: connection refused");
}

// Sizes are in units of 1048576 bytes, with one decimal.
TEST(UpdateSizeMb, RoundsTiesToEven) {
    EXPECT_EQ(update_size_mb(0), "0.0");
    // 0.25 and 0.75 are ties, which round to the even digit: 0.2 and 0.8.
    EXPECT_EQ(update_size_mb(1048576 / 4), "0.2");        // 0.25
    EXPECT_EQ(update_size_mb(1048576 * 3 / 4), "0.8");    // 0.75
    // 1153434 bytes is about 1.10000038 MiB, so it rounds down to 1.1.
    EXPECT_EQ(update_size_mb(1048576 + 104858), "1.1");
    // 209715200 is exactly 200 * 1048576.
    EXPECT_EQ(update_size_mb(209715200), "200.0");
}

}  // namespace
}  // namespace qm
