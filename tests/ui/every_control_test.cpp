// Clicks the centre of every control each page draws, in the page's usual states, as a user
// would. Each click must land on its own control (nothing drawn over it) and change what
// the App holds or shows, unless the control is disabled or the table lists it as meant to
// do nothing there.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <ostream>
#include <ranges>
#include <set>

#include "snapshots/backup.hpp"
#include "settings/config.hpp"
#include "crosshair/share_code.hpp"
#include "steam/game_fixtures.hpp"
#include "platform/http.hpp"
#include "ui/runner/draw_hash.hpp"
#include "steam/steam.hpp"
#include "support/http_server.hpp"
#include "support/wait.hpp"
#include "ui/app_fixture.hpp"
#include "ui/services.hpp"
#include "ui/widgets.hpp"
#include "scripts/page.hpp"

namespace qm {
namespace {

// NeverPlayed: Steam with one account that has no config of the game yet.
enum class State { SignedOut, Offline, WithSteam, NeverPlayed, SignedIn };

struct PageCase {
    std::string name;
    State state;
    std::optional<Tab> tab;        // none: the sign-in page
    std::set<std::string> inert;   // controls that rightly change nothing in this state (may change something)
};

std::string summary_json(uint64_t id, const char* kind, const char* name, bool is_public) {
    return fmt::format(R"({{"id":{},"kind":"{}","name":"{}","description":"shared","size":2048,"public":{},)"
                       R"("downloads":3,"author":"amy","updated_at":1700000000}})",
                       id, kind, name, is_public ? "true" : "false");
}

class EveryControlTest : public test::AppFixture, public ::testing::WithParamInterface<PageCase> {
protected:
    test::HttpServer server;

    void SetUp() override {
        const std::string code = encode_share_code(default_cs2_settings().crosshair);
        server.on("/api", [this, code](const test::RecordedRequest& r) {
            const nlohmann::json req = nlohmann::json::parse(r.body, nullptr, false);
            const std::string action = req.is_object() ? req.value("action", "") : "";
            std::string body = R"({"ok":true})";
            if (action == "mine")
                body = R"({"ok":true,"configs":[)" + summary_json(7, "binds", config_name.c_str(), false) + "]}";
            else if (action == "browse")
                body = R"({"ok":true,"more":true,"configs":[)" + summary_json(9, "crosshair", config_name.c_str(), true) +
                       "]}";
            else if (action == "get")
                body = R"({"ok":true,"config":)" + summary_json(9, "crosshair", "dot", true).insert(1,
                           R"("payload":{"code":")" + code + R"("},)") + "}";
            else if (action == "update" || action == "upload")
                body = R"({"ok":true,"config":)" + summary_json(7, "binds", "my binds", true) + "}";
            return test::ScriptedResponse{200, {{"Content-Type", "application/json"}}, body};
        });
    }

    int file_dialogs = 0;
    // The name of the listed cloud configs (read on the server's thread before any request).
    std::string config_name = "my binds";
    // The drawing scale of the pages; none: 1, with the fonts all tests share.
    std::optional<float> scale;

    AppSeams seams() override {
        AppSeams s = AppFixture::seams();
        // The dialog opens and the user cancels it.
        s.open_file = [this](std::string_view, std::string_view) {
            ++file_dialogs;
            return std::optional<std::filesystem::path>();
        };
        s.http_client = [] { return make_http_client(); };
        s.load_config = [this] {
            Config c = default_config();
            c.online.api_url = server.url("/api");
            c.online.update_url = server.url("/latest.json");
            c.online.auto_check_updates = false;
            return c;
        };
        return s;
    }

    // A new App in this state on this page, its files made afresh, once what the page started
    // in the background has ended; `first`, when given, gets the controls of the page's first
    // frame, before any of that work could end.
    void open_page(const PageCase& pc, std::vector<ui::DrawnItem>* first = nullptr) {
        destroy();
        new_window();
        if (scale) {
            runner = std::make_unique<HeadlessRunner>(1060.0f, 720.0f);  // its own fonts, at this scale
            runner->frame.scale = *scale;
        }
        // Every job asks for a repaint once its result is sent: a click whose job reported has
        // answered, even when the page then looks as it did (a reload that fails again).
        *jobs_reported = 0;
        runner->frame.repaint = std::make_shared<RepaintHandle>([n = jobs_reported] { ++*n; });
        for (const char* dir : {"steam", "games", "data", "appdata"}) tmp.remove_when_free(dir);
        steam.reset();
        active_user.reset();
        if (pc.state == State::WithSteam) {
            steam = make_steam({{11, "Bob"}});
            active_user = 11;
            test::install_game_cfg(*steam, tmp / "games");
            tmp.write(std::filesystem::relative(keys_vcfg_path(account_cfg_dir(*steam, 11)), tmp.path()),
                      "\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"SPACE\"\t\t\"+jump\"\n\t}\n}\n");
        }
        if (pc.state == State::NeverPlayed) {
            steam = make_steam({{12, "Amy"}});
            active_user = 12;
            test::install_game_cfg(*steam, tmp / "games");
        }
        make();
        if (pc.state == State::SignedOut) app->login_state = LoginState{};
        if (pc.state == State::SignedIn)
            app->login_state = LoginState{LoginState::Kind::SignedIn, Session{"tok", User{3, "bob"}, 0}};
        if (pc.state == State::WithSteam) {
            app->config.cs2.scripts.push_back(Script{"Jump throw", ScriptKind{AliasScript{"+jump"}}, std::nullopt});
            app->scripts_page.selected_script = 0;
            ASSERT_TRUE(create_snapshot(*steam, cs2_game(*app), find_account(app->accounts, 11), "Main", false));
            refresh_snapshots(*app);
        }
        if (pc.tab) app->tab = *pc.tab;
        if (first) *first = items();
        if (pc.state == State::SignedIn) {
            ASSERT_TRUE(frames_until([&] { return app->cloud_page.in_flight() == 0 && app->cloud_page.mine() && !app->cloud_page.browsed().empty(); }));
        }
        // The Crosshair tab's background lists arrive from a job.
        if (pc.tab == Tab::Crosshair) { ASSERT_TRUE(frames_until([&] { return !app->crosshair_page.state.lists_loading(); })); }
        // The Servers tab's first draw starts the relay list and the firewall listing (where
        // there is a firewall).
        // Other jobs report too: wait for these two by what the page shows.
        if (pc.tab == Tab::Servers) {
            ASSERT_TRUE(frames_until([&] {
                const ServersPage& sp = app->servers_page;
                const bool list_done = !sp.locations().empty() || (sp.status() && sp.status() != sp.firewall_error());
                return list_done && (sp.firewall_codes() || sp.firewall_error() || !sp.has_firewall());
            }));
        }
        // The Configs tab's first draw reads Steam's active account and the account's folders
        // on a job: wait for its answer and its frame.
        if (pc.tab == Tab::Configs && app->steam_dir) {
            ASSERT_TRUE(frames_until([&] { return app->configs_page.config_checked_for() && *jobs_reported >= 1; }));
        }
        settle();
    }

    // The pointer off every control, and frames until what they show has settled.
    std::shared_ptr<std::atomic<int>> jobs_reported = std::make_shared<std::atomic<int>>(0);

    void settle() {
        runner->mouse_move(2.0f, 2.0f);
        for (int i = 0; i < 3; ++i) frame();
    }

    // What the App shows and holds.
    std::string print() {
        runner->make_current();
        auto config = config_to_toml(app->config);
        return fmt::format("{:x}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", file_dialogs, draw_data_hash(*ImGui::GetDrawData()),
                           config ? *config : "?", static_cast<int>(app->tab), app->pending_confirm.has_value(),
                           app->toast ? app->toast->text : "", app->cloud_page.in_flight(), app->login_page.busy(),
                           opened_folders.size(), opened_urls.size(), autostart_calls.size(),
                           runner->frame.close_requests, runner->frame.minimize_requests, server.requests().size());
    }

    // The controls of one frame: every item ImGui added but those that only answer hovering.
    std::vector<ui::DrawnItem> items() {
        std::vector<ui::DrawnItem> out;
        ui::record_items(&out);
        frame();
        ui::record_items(nullptr);
        std::erase_if(out, [](const ui::DrawnItem& i) { return !i.interactive; });
        return out;
    }

    // Clicks every control of the page; the failures, one line each.
    std::vector<std::string> click_all(const PageCase& pc) {
        std::vector<std::string> faults;
        open_page(pc);
        const std::vector<ui::DrawnItem> all = items();
        std::set<std::string> inert = pc.inert;
        inert.insert("header");  // the window is dragged by it: a click alone does nothing
        if (pc.tab) inert.insert(std::string(page_info(*pc.tab).label));
        if (all.size() < 3) faults.push_back(fmt::format("only {} controls drawn", all.size()));
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string name = fmt::format("{} #{} \"{}\"", pc.name, i, all[i].label);
            if (all[i].label.empty()) faults.push_back(name + ": has no label");
            open_page(pc);
            // As this page draws it: a row of the user's data takes its ids from the data, which
            // the page made afresh (a snapshot's id holds the time it was made).
            const std::vector<ui::DrawnItem> now = items();
            if (now.size() != all.size() || now[i].label != all[i].label) {
                faults.push_back(name + ": the page drew other controls the next time");
                continue;
            }
            const ui::DrawnItem& item = now[i];
            const std::string before = print();
            const int jobs_before = *jobs_reported;
            const ImVec2 c = item.rect.center();
            runner->mouse_move(c.x, c.y);
            frame();
            if (runner->context()->HoveredId != item.id) {
                faults.push_back(name + ": another control lies over its centre");
                continue;
            }
            runner->mouse_button(true);
            frame();
            runner->mouse_button(false);
            frame();
            settle();
            // A click may show its effect only when its job's result (a refusal, a report) has
            // come back: a control that must answer is given the generous deadline for that.
            // Disabled and inert ones may change nothing, so nothing waits for them.
            const bool must_change = item.enabled && !inert.contains(item.label);
            const bool changed = must_change ? frames_until([&] { return print() != before || *jobs_reported > jobs_before; }) : true;
            if (!changed) faults.push_back(name + ": the click changed nothing");
        }
        return faults;
    }
};

// What a page's controls may rightly leave unchanged, by page and state: mostly choices
// already chosen, and actions with nothing to act on in that state. Every page of the table is
// walked offline whether it is listed here or not; a page listed in another state is walked
// there too.
struct PageExtra {
    Tab tab;
    State state;
    std::set<std::string> inert;
};
const std::set<std::string> kCrosshairInert = {"1080p", "preview", "Classic green"};
const std::set<std::string> kBindsInert = {"Revert all", "Reload"};
const std::set<std::string> kScriptsInert = {"script name", "generated"};
const std::vector<PageExtra> kPageExtras = {
    {Tab::Crosshair, State::Offline, kCrosshairInert},
    {Tab::Binds, State::Offline, kBindsInert},
    {Tab::Scripts, State::Offline, kScriptsInert},
    // No relay list and no firewall in the fixture.
    {Tab::Servers, State::Offline, {"Allow all", "Block high ping (>120)", "Ping again"}},
    // "Add" with the name field empty.
    {Tab::Visuals, State::Offline, {"Add"}},
    // No Steam folder to retry with.
    {Tab::Configs, State::Offline, {"Retry"}},
    {Tab::Misc, State::Offline, {"Lime"}},
    {Tab::Crosshair, State::WithSteam, kCrosshairInert},
    {Tab::Binds, State::WithSteam, kBindsInert},
    {Tab::Scripts, State::WithSteam, kScriptsInert},
    // "Link" with no snapshot picked.
    {Tab::Configs, State::WithSteam, {"Link"}},
    // The Back up card's note, which comes with the reading of the account's folders. No
    // snapshot to link.
    {Tab::Configs, State::NeverPlayed, {"Link"}},
    {Tab::Misc, State::WithSteam, {"Lime"}},
    // "user" opens the Cloud tab, shown already.
    {Tab::Cloud, State::SignedIn, {"Newest", "Crosshair", "user"}},
};

// A page's cases are named "<its label in lower case> <state>".
std::string case_prefix(const PageInfo& page) {
    std::string name(page.label);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name + " ";
}

// The sign-in page, and each page of the table in each of its states.
std::vector<PageCase> page_cases() {
    std::vector<PageCase> cases = {{"sign-in", State::SignedOut, std::nullopt, {"username"}}};
    for (const PageInfo& page : kPages) {
        std::vector<PageExtra> extras;
        std::ranges::copy_if(kPageExtras, std::back_inserter(extras), [&](const PageExtra& e) { return e.tab == page.tab; });
        if (std::ranges::none_of(extras, [](const PageExtra& e) { return e.state == State::Offline; }))
            extras.insert(extras.begin(), PageExtra{page.tab, State::Offline, {}});
        for (const PageExtra& e : extras) {
            const char* state = e.state == State::Offline       ? "offline"
                                : e.state == State::WithSteam   ? "steam"
                                : e.state == State::NeverPlayed ? "never played"
                                                                : "signed in";
            cases.push_back({case_prefix(page) + state, e.state, page.tab, e.inert});
        }
    }
    return cases;
}

void PrintTo(const PageCase& pc, std::ostream* os) { *os << pc.name; }

TEST_P(EveryControlTest, EveryControlAnswersItsClick) {
    const std::vector<std::string> faults = click_all(GetParam());
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

// What a page's background work fills in (lists, statuses, the start-up's readings) has its
// room from the page's first frame: no control of that frame moves or goes when the work
// ends, so a click aimed at one meanwhile lands on it.
TEST_P(EveryControlTest, ControlsHoldStillWhileBackgroundWorkEnds) {
    // A frame that asked for fonts not baked yet is drawn again before it shows: by id, the
    // last of a call's frames is the one shown.
    auto shown = [](const std::vector<ui::DrawnItem>& all) {
        std::map<ImGuiID, ui::DrawnItem> out;
        for (const ui::DrawnItem& i : all) out[i.id] = i;
        return out;
    };
    std::vector<ui::DrawnItem> drawn_first;
    open_page(GetParam(), &drawn_first);
    const std::map<ImGuiID, ui::DrawnItem> first = shown(drawn_first), after = shown(items());
    std::vector<std::string> faults;
    for (const auto& [id, was] : first) {
        const auto found = after.find(id);
        const ui::DrawnItem* now = found == after.end() ? nullptr : &found->second;
        if (!now) {
            faults.push_back(fmt::format("\"{}\" went", was.label));
        } else if (std::abs(now->rect.min.x - was.rect.min.x) > 0.5f || std::abs(now->rect.min.y - was.rect.min.y) > 0.5f ||
                   std::abs(now->rect.max.x - was.rect.max.x) > 0.5f || std::abs(now->rect.max.y - was.rect.max.y) > 0.5f) {
            faults.push_back(fmt::format("\"{}\" moved from ({:.0f}, {:.0f})-({:.0f}, {:.0f}) to ({:.0f}, {:.0f})-({:.0f}, {:.0f})",
                                         was.label, was.rect.min.x, was.rect.min.y, was.rect.max.x, was.rect.max.y,
                                         now->rect.min.x, now->rect.min.y, now->rect.max.x, now->rect.max.y));
        }
    }
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_GE(first.size(), 3u) << "the first frame drew no page";
    EXPECT_TRUE(faults.empty()) << all;
}

// The drawing scales the window gets on the usual screens at 100 % and 150 % (under a 40 px
// taskbar at 100 %), each once: all but 1 and 1.5 are fractions of a pixel per point.
std::vector<float> fit_scales() {
    std::vector<float> out;
    for (auto [w, h] : {std::pair(1024, 768), std::pair(1280, 720), std::pair(1366, 768), std::pair(1920, 1080)})
        for (float content : {1.0f, 1.5f}) {
            const int taskbar = static_cast<int>(40.0f * content);
            const float s = fit_window(1060.0f, 720.0f, content, w, h - taskbar, kScreenMargin).scale;
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        }
    return out;
}

// At every scale the window fits itself to, every label has its room: none is shortened to
// "…", none is cut mid-letter and no button's outline is cut. A long cloud name and the
// generated script's lines are the user's and may be shortened, never cut.
TEST_P(EveryControlTest, EveryLabelHasItsRoomAtEveryFitScale) {
    config_name = "Competitive binds for every map, with the buy menu on the numpad and jump throws";
    const std::vector<float> scales = fit_scales();
    ASSERT_GE(scales.size(), 5u);
    for (float s : scales) {
        scale = s;
        open_page(GetParam());
        runner->make_current();
        std::vector<std::string> shortened;
        ui::record_shortened_texts(&shortened);
        frame();
        ui::record_shortened_texts(nullptr);
        std::set<std::string> users = {config_name};
        for (const Script& script : app->config.cs2.scripts) {
            // Its lines, split by hand: clang 14 can't compile std::views::split of a string.
            const std::string text = generated_script_text(script);
            for (size_t at = 0; at <= text.size();) {
                const size_t end = std::min(text.find('\n', at), text.size());
                users.insert(text.substr(at, end - at));
                at = end + 1;
            }
        }
        std::erase_if(shortened, [&](const std::string& t) { return users.contains(t); });
        std::vector<std::string> faults = test::cut_texts(*ImGui::GetDrawData());
        for (const std::string& t : shortened) faults.push_back("shortened: " + t);
        for (const std::string& o : test::cut_outlines(*ImGui::GetDrawData())) faults.push_back("outline: " + o);
        std::string all;
        for (const std::string& c : faults) all += c + "\n";
        EXPECT_TRUE(faults.empty()) << "at " << s << " pixels per point:\n" << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryControlTest, ::testing::ValuesIn(page_cases()),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every test of the walk above reaches every page of the table, whatever the cases listed by
// hand: a new page is walked without a word here.
TEST(EveryControlCases, EveryPageOfTheTableIsWalked) {
    std::map<std::string, std::set<std::string>> walked;  // test name: the cases run
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        if (std::string_view(suite.name()) != "Pages/EveryControlTest") continue;
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string_view name = test.name();
            walked[std::string(name.substr(0, name.find('/')))].insert(test.value_param());
        }
    }
    for (const char* test : {"EveryControlAnswersItsClick", "EveryLabelHasItsRoomAtEveryFitScale",
                             "ControlsHoldStillWhileBackgroundWorkEnds"})
        for (const PageInfo& page : kPages)
            EXPECT_TRUE(std::ranges::any_of(walked[test], [&](const std::string& c) { return c.starts_with(case_prefix(page)); }))
                << test << " does not walk " << page.label;
}

}  // namespace
}  // namespace qm
