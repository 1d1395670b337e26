#include <gtest/gtest.h>

#include <atomic>

#include "servers/page.hpp"
#include "support/servers_page_access.hpp"
#include "support/wait.hpp"
#include "ui/app_fixture.hpp"
#include "ui/pages/servers_tab.hpp"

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

    AppSeams seams() override {
        AppSeams s = AppFixture::seams();
        // Pings answer from the last octet; nothing leaves the machine.
        s.servers = ServersSeams{http, FirewallRunner{}, [](const Ipv4& a) -> std::optional<uint32_t> {
                                     if (a[3] == 3) return std::nullopt;
                                     return a[3] * 100u;
                                 }};
        return s;
    }
    App& open_servers() { return open(Tab::Servers, 1); }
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
    http->reply = HttpResponse{200, kList};
    open_servers();
    settle();
    const ServersPage& p = app->servers_page;
    ASSERT_EQ(p.locations().size(), 3u);
    EXPECT_EQ(p.revision(), 7u);
    EXPECT_FALSE(p.cached());
    EXPECT_EQ(ping_text(p.ping_table(), "ams"), "100 ms");
    EXPECT_EQ(ping_text(p.ping_table(), "iad"), "timeout");
    // No PowerShell here: the listing error shows in the header and the picker card, in red,
    // whichever of the listing and the relay list came first, and stays when another relay
    // list arrives; a listing that succeeds takes it away.
    const std::string failed = "Reading firewall rules failed: running PowerShell: PowerShell is not available on this system";
    ASSERT_TRUE(p.status());
    EXPECT_EQ(*p.status(), failed);
    EXPECT_FALSE(p.firewall_codes());
    EXPECT_EQ(high_ping_codes(p.locations(), p.ping_table()), (std::vector<std::string>{"fra", "iad"}));
    auto red_shown = [&] {
        frame();
        return test::draw_list_has_color(content_window()->DrawList, IM_COL32(230, 80, 80, 255));
    };
    EXPECT_TRUE(red_shown());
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

TEST_F(ServersTabTest, OfflineWithoutCacheShowsTheLoadErrorAndApplyReportsAToast) {
    // Every job asks for a repaint once its result is sent: counting them tells when both of
    // the first draw's jobs (the relay list and the firewall listing) have reported.
    auto reported = std::make_shared<std::atomic<int>>(0);
    runner->frame.repaint = std::make_shared<RepaintHandle>([reported] { ++*reported; });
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
    EXPECT_EQ(p.status()->rfind("couldn't download the relay list (downloading the relay list: offline) and no cached copy "
                              "exists: ",
                              0),
              0u)
        << *p.status();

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

}  // namespace
}  // namespace qm
