#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "servers/page.hpp"
#include "support/servers_page_access.hpp"
#include "support/wait.hpp"
#include "ui/app_fixture.hpp"
#include "ui/pages/servers_tab.hpp"
#include "ui/system_words.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

class CannedHttp : public HttpClient {
public:
    Result<HttpResponse> reply = Error("offline");
    Result<HttpResponse> send(const HttpRequest&, const std::function<void(uint64_t)>&) override { return reply; }
};

const char* kList = R"json({"revision": 7, "pops": {
  "ams": {"desc": "Amsterdam", "geo": [4.9, 52.3], "relays": [{"ipv4": "127.0.0.1"}]},
  "fra": {"desc": "Frankfurt", "geo": [8.6, 50.1], "relays": [{"ipv4": "127.0.0.2"}]},
  "iad": {"desc": "Sterling", "geo": [-77.4, 39], "relays": [{"ipv4": "127.0.0.3"}]}
}})json";

class ServersTabTest : public test::AppFixture {
protected:
    std::shared_ptr<CannedHttp> http = std::make_shared<CannedHttp>();
    FirewallRunner firewall;  // no PowerShell unless a test puts a stand-in here

    AppSeams seams() override {
        AppSeams s = AppFixture::seams();
        // Pings answer from the last octet; nothing leaves the machine.
        s.servers = ServersSeams{http, firewall, [](const Ipv4& a) -> std::optional<uint32_t> {
                                     if (a[3] == 3) return std::nullopt;
                                     return a[3] * 100u;
                                 }};
        return s;
    }
    App& open_servers() { return open(Tab::Servers, 1); }
    // A stand-in PowerShell: its listing is empty; an apply leaves a copy of the script it was
    // handed in applied.ps1.
    void stand_in_powershell() {
        firewall.temp_dir = tmp / "temp";
        std::filesystem::create_directories(firewall.temp_dir);
        const std::string script = (firewall.temp_dir / "quellmark_servers.ps1").string();
        const std::string seen = (tmp / "applied.ps1").string();
#ifdef _WIN32
        firewall.interpreter = tmp.write("bin/powershell.cmd", "@if not \"%~3\"==\"-Command\" copy /y \"" + script + "\" \"" +
                                                                   seen + "\" >nul\r\n");
#else
        firewall.interpreter =
            tmp.write("bin/powershell", "#!/bin/sh\n[ \"$3\" = -Command ] || cp '" + script + "' '" + seen + "'\n");
        ::chmod(firewall.interpreter.c_str(), 0755);
#endif
    }
    // Waits for the firewall listing the last load or apply started, then has it hold "ams".
    void listing_holds_ams() {
        ServersPage& p = app->servers_page;
        ASSERT_TRUE(frames_until([&] { return p.firewall_codes() == std::set<std::string>{}; }))
            << p.firewall_error().value_or("");
        ServersPageTestAccess::post(p, ServersMsg{ServersMsg::FirewallRules{std::set<std::string>{"ams"}}});
        frame();
    }
    // Frames until the page has taken every job's message.
    void settle() {
        const ServersPage& p = app->servers_page;
        frames_until([&] {
            return p.firewall_codes().has_value() + p.status().has_value() > 0 && !p.locations().empty() &&
                   p.ping_table().pending_pings == 0;
        });
    }
};

TEST_F(ServersTabTest, FirstDrawLoadsPingsAndReportsTheFirewallError) {
    firewall.interpreter = tmp / "bin" / "missing";  // PowerShell that fails to start
    http->reply = HttpResponse{200, kList};
    open_servers();
    settle();
    const ServersPage& p = app->servers_page;
    ASSERT_EQ(p.locations().size(), 3u);
    EXPECT_EQ(p.revision(), 7u);
    EXPECT_FALSE(p.cached());
    EXPECT_EQ(ping_text(p.ping_table(), "ams"), "100 ms");
    EXPECT_EQ(ping_text(p.ping_table(), "iad"), "timeout");
    // The listing error shows in the header and the picker card, in red, whichever of the
    // listing and the relay list came first, and stays when another relay list arrives; a
    // listing that succeeds takes it away.
    ASSERT_TRUE(p.status());
    const std::string failed = *p.status();
    EXPECT_TRUE(failed.starts_with("Reading firewall rules failed: running PowerShell: ")) << failed;
    EXPECT_FALSE(p.firewall_codes());
    EXPECT_EQ(high_ping_codes(p.locations(), p.ping_table()), (std::vector<std::string>{"fra", "iad"}));
    auto red_shown = [&] {
        frame();
        return test::draw_list_has_color(content_window()->DrawList, IM_COL32(230, 80, 80, 255));
    };
    EXPECT_TRUE(red_shown());
    // The Locations card still sums its list up: the firewall's failure is told in the picker.
    EXPECT_TRUE(test::draw_list_shows(content_window()->DrawList, "3 locations \xC2\xB7 relay list rev 7"));
    // A relay list without locations: no ping row is red, only the failure.
    ServersPageTestAccess::post(app->servers_page, ServersMsg{ServersMsg::RelayListLoaded{RelayList{8, {}, false}}});
    EXPECT_TRUE(red_shown());
    EXPECT_EQ(p.status(), failed);
    EXPECT_EQ(p.firewall_error(), failed);
    ServersPageTestAccess::post(app->servers_page, ServersMsg{ServersMsg::FirewallRules{std::set<std::string>{}}});
    EXPECT_FALSE(red_shown());
    EXPECT_FALSE(p.status());
    EXPECT_FALSE(p.firewall_error());
}

// Without PowerShell (the Linux build) there is no firewall to ask: the picker card says so
// in grey, and nothing shows red.
TEST_F(ServersTabTest, WithoutPowerShellThePickerSaysSoPlainly) {
    http->reply = HttpResponse{200, kList};
    open_servers();
    const ServersPage& p = app->servers_page;
    ASSERT_TRUE(frames_until([&] { return !p.locations().empty() && p.ping_table().pending_pings == 0; }));
    EXPECT_FALSE(p.has_firewall());
    EXPECT_FALSE(p.firewall_error());
    EXPECT_FALSE(p.status());
    EXPECT_FALSE(p.firewall_codes());
    // A list without locations, so that no high ping is red either.
    ServersPageTestAccess::post(app->servers_page, ServersMsg{ServersMsg::RelayListLoaded{RelayList{8, {}, false}}});
    frame();
    frame();
    EXPECT_FALSE(test::draw_list_has_color(content_window()->DrawList, IM_COL32(230, 80, 80, 255)));
    EXPECT_TRUE(test::draw_list_shows(content_window()->DrawList, words::kNoFirewall));
}

TEST_F(ServersTabTest, OfflineWithoutCacheShowsTheLoadErrorAndApplyReportsAToast) {
    // Every job asks for a repaint once its result is sent: counting them tells when both of
    // the first draw's jobs (the relay list and the firewall listing) have reported.
    auto reported = std::make_shared<std::atomic<int>>(0);
    runner->frame.repaint = std::make_shared<RepaintHandle>([reported] { ++*reported; });
    firewall.interpreter = tmp / "bin" / "missing";
    open_servers();
    ASSERT_TRUE(test::wait_until([&] { return *reported >= 2; }));
    ServersPage& p = app->servers_page;
    // A job may ask for more than one repaint: the listing's failure is the one to wait for.
    ASSERT_TRUE(frames_until([&] { return p.firewall_error().has_value(); }));
    ASSERT_TRUE(p.status());
    EXPECT_TRUE(p.locations().empty());
    // Either error may come last; a load error begins like this.
    ServersPageTestAccess::status(p).reset();
    ServersPageTestAccess::start_relay_list_load(p);
    frames_until([&] { return p.status().has_value(); });
    ASSERT_TRUE(p.status());
    EXPECT_EQ(*p.status(), "couldn't download the relay list (offline) and no cached copy exists");

    // An apply's outcome becomes one toast and a log line.
    ServersPageTestAccess::set_applying(p);
    ServersPageTestAccess::post(p, ServersMsg{ServersMsg::FirewallApplied{Error("administrator permission was not granted")}});
    frame();
    EXPECT_FALSE(p.applying());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "administrator permission was not granted");
    EXPECT_EQ(log_lines().front().substr(log_lines().front().find("  ") + 2),
              "ERROR administrator permission was not granted");
}

TEST_F(ServersTabTest, ApplyAndRemovingTheBlocksHandTheFirewallTheChosenLocations) {
    stand_in_powershell();
    http->reply = HttpResponse{200, kList};
    open_servers();
    ServersPage& p = app->servers_page;
    ASSERT_TRUE(frames_until([&] { return !p.locations().empty(); }));
    listing_holds_ams();
    // The script an apply of these codes hands the firewall, the locations in list order.
    auto script_for = [&](const std::set<std::string>& codes) {
        std::vector<RelayLocation> chosen;
        for (const RelayLocation& l : p.locations())
            if (codes.count(l.code)) chosen.push_back(l);
        return *firewall_script(chosen);
    };
    // Waits for the apply the last click started; what the stand-in was handed, then forgets it.
    auto applied = [&] {
        EXPECT_TRUE(p.applying());
        EXPECT_TRUE(frames_until([&] { return !p.applying(); }));
        std::string script = tmp.read("applied.ps1");
        std::filesystem::remove(tmp / "applied.ps1");
        return script;
    };
    const std::vector<std::string>& blocked = app->config.cs2.server_picker.blocked;

    click(drawn_rect("Enable server picker").center());
    click(drawn_rect("Frankfurt").center());
    ASSERT_EQ(blocked, std::vector<std::string>{"fra"});
    click(drawn_rect("Apply (administrator)").center());
    EXPECT_EQ(applied(), script_for({"fra"}));
    ASSERT_TRUE(app->toast);
    EXPECT_TRUE(app->toast->ok) << app->toast->text;
    listing_holds_ams();

    // Switching the picker off while the firewall still blocks "ams" asks first; "Cancel" asks
    // the firewall nothing, "Remove" asks it to block nothing.
    click(drawn_rect("Enable server picker").center());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(app->pending_confirm->title, "Remove server blocks?");
    click(drawn_rect("Cancel").center());
    EXPECT_FALSE(app->pending_confirm);
    EXPECT_FALSE(p.applying());
    click(drawn_rect("Enable server picker").center());
    click(drawn_rect("Enable server picker").center());
    ASSERT_TRUE(app->pending_confirm);
    click(drawn_rect("Remove").center());
    EXPECT_FALSE(app->pending_confirm);
    EXPECT_EQ(applied(), script_for({}));
}

}  // namespace
}  // namespace qm
