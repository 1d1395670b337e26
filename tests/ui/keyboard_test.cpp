// The keyboard in the window: taps that reach the toolkit whole, the focused control answering
// Space and Enter, Escape closing what is open, sliders keeping their arrows, and the confirm
// dialog, focused and sized, in the first frame after the click.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "snapshots/backup.hpp"
#include "steam/steam.hpp"
#include "ui/app_fixture.hpp"
#include "ui/runner/keys.hpp"
#include "ui/services.hpp"
#include "ui/text_field.hpp"
#include "ui/ui_harness.hpp"

namespace qm {
namespace {

using namespace ui;
using test::key;

InputEvent key_up(Key k) {
    InputEvent e = key(k);
    e.release = true;
    return e;
}

InputEvent typed(char32_t c) {
    InputEvent e{InputEvent::Kind::Char};
    e.codepoint = c;
    return e;
}

InputEvent button(bool down, int b = mouse::kPrimary) {
    InputEvent e{InputEvent::Kind::MouseButton};
    e.button = b;
    e.release = !down;
    return e;
}

InputEvent move(float x, float y) {
    InputEvent e{InputEvent::Kind::Move};
    e.x = x;
    e.y = y;
    return e;
}

InputEvent wheel_step() {
    InputEvent e{InputEvent::Kind::Wheel};
    e.wheel_y = 1.0f;
    return e;
}

// How events that all came before one frame are shared out over frames: each frame takes
// them as far as the toolkit sees them in their order. Where it tells, the state a frame shows
// is checked too: the modifiers a key saw, the pointer a click saw.
TEST(InputOrder, EventsBeforeOneFrameAreSeenInTheirOrder) {
    // What the toolkit holds in one frame.
    struct Seen {
        std::vector<Key> down;
        ImVec2 pointer;
        bool button = false;
    };
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        std::vector<size_t> taken;  // events each frame takes
        std::function<void(const std::vector<Seen>&)> check = nullptr;
    };
    auto holds = [](const Seen& s, Key k) { return std::find(s.down.begin(), s.down.end(), k) != s.down.end(); };
    const std::vector<Case> cases = {
        {"quick Backspace", {key(Key::Backspace), key_up(Key::Backspace)}, {1, 1}},
        {"two quick taps", {key(Key::Delete), key_up(Key::Delete), key(Key::Delete), key_up(Key::Delete)}, {1, 1, 1, 1}},
        {"Ctrl+V", {key(Key::LeftControl), key(Key::V), key_up(Key::V), key_up(Key::LeftControl)}, {2, 2}},
        {"a release of an older press", {key_up(Key::Enter), key(Key::Left)}, {2}},
        {"held with repeats", {key(Key::Right), key(Key::Right, true), key(Key::Right, true)}, {3}},
        {"Shift+Tab, Shift let go first",
         {key(Key::LeftShift), key(Key::Tab), key_up(Key::LeftShift), key_up(Key::Tab)}, {2, 2},
         [&](const std::vector<Seen>& s) { EXPECT_TRUE(holds(s[0], Key::LeftShift) && holds(s[0], Key::Tab)); }},
        {"Tab, then Shift", {key(Key::Tab), key(Key::LeftShift), key_up(Key::Tab)}, {1, 2},
         [&](const std::vector<Seen>& s) { EXPECT_FALSE(holds(s[0], Key::LeftShift)); }},
        {"two keys", {key(Key::Tab), key(Key::Space)}, {1, 1}},
        {"a click, then the pointer away", {move(10, 10), button(true), button(false), move(500, 500)}, {2, 1, 1},
         [](const std::vector<Seen>& s) {
             EXPECT_TRUE(s[0].button && s[0].pointer.x == 10.0f);
             EXPECT_TRUE(!s[1].button && s[1].pointer.x == 10.0f);
         }},
        {"a click, then keys", {move(10, 10), button(true), button(false), key(Key::Tab), key_up(Key::Tab)}, {2, 1, 1, 1}},
        {"keys, then a click", {key(Key::Tab), button(true)}, {1, 1}},
        {"a drag and its release", {button(true), move(20, 20), move(30, 30), button(false)}, {1, 3},
         [](const std::vector<Seen>& s) { EXPECT_EQ(s[0].pointer.x, -FLT_MAX); }},
        {"a click, then the wheel", {button(true), wheel_step()}, {1, 1}},
        {"text, then Tab, then text", {typed('k'), key(Key::Tab), key_up(Key::Tab), typed('s'), typed('x')}, {1, 1, 3}},
        {"a key and its text", {key(Key::A), typed('a'), key_up(Key::A)}, {1, 2}},
        {"text, then Ctrl", {typed('a'), key(Key::LeftControl)}, {1, 1}},
    };
    ImGuiContext* previous = ImGui::GetCurrentContext();
    for (const Case& c : cases) {
        ImGuiContext* ctx = ImGui::CreateContext(test::shared_font_atlas());
        ImGui::SetCurrentContext(ctx);
        ImGuiIO& io = ImGui::GetIO();
        if (c.events.front().release) io.KeysDown[key_index(c.events.front().key)] = true;
        std::vector<InputEvent> pending = c.events, frame;
        PointerState pointer;
        std::vector<size_t> taken;
        std::vector<Seen> seen;
        while (!pending.empty() && taken.size() < 8) {
            const size_t before = pending.size();
            take_frame_input(pending, frame, pointer, io);
            taken.push_back(before - pending.size());
            Seen now{{}, io.MousePos, io.MouseDown[0]};
            for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
                if (io.KeysDown[k]) now.down.push_back(static_cast<Key>(k));
            seen.push_back(now);
            // Frames list presses and wheel steps only.
            for (const InputEvent& e : frame)
                EXPECT_TRUE(!e.release && e.kind != InputEvent::Kind::Move && e.kind != InputEvent::Kind::Char) << c.name;
        }
        EXPECT_EQ(taken, c.taken) << c.name;
        if (c.check && seen.size() == c.taken.size()) {
            SCOPED_TRACE(c.name);
            c.check(seen);
        }
        if (std::string_view(c.name) == "Ctrl+V") { EXPECT_FALSE(io.KeyCtrl); }
        ImGui::DestroyContext(ctx);
    }
    ImGui::SetCurrentContext(previous);
}

TEST(KeyInput, QuickBackspaceTapReachesTheTextField) {
    test::WidgetHost host;
    std::string text = "abc";
    Rect field;
    auto body = [&] {
        const ImVec2 at = cursor();
        text_field("name", text, "", 200.0f);
        field = Rect{at, ImGui::GetItemRectMax()};
    };
    host.frame(body);
    // Clicked into at its right end: the caret after "c".
    const ImVec2 end(field.max.x - 4.0f, field.center().y);
    host.hover(end, body);
    host.press(end, body);
    host.release(end, body);
    // Press and release arrive before one frame, as a fast typist's tap does.
    host.frame(body, {key(Key::Backspace), key_up(Key::Backspace)});
    host.frame(body);
    EXPECT_EQ(text, "ab");
    host.frame(body, {key(Key::Backspace), key_up(Key::Backspace), key(Key::Backspace),
                      key_up(Key::Backspace)});
    for (int i = 0; i < 3; ++i) host.frame(body);
    EXPECT_EQ(text, "");
}

// A host with keyboard navigation on, as the App has it.
struct NavHost : test::WidgetHost {
    NavHost() {
        runner.make_current();
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    }
    ImGuiContext& g() { return *runner.context(); }
    // Presses Down until `id` has the shown focus; false when it never does.
    bool focus_by_keys(const std::function<ImGuiID()>& id, const std::function<void()>& body) {
        for (int i = 0; i < 12; ++i) {
            if (g().NavId == id() && !g().NavDisableHighlight) return true;
            frame(body, {key(Key::Down)});
            frame(body);
        }
        return false;
    }
};

// Space, and Enter, on the focused painted control is its click.
TEST(Keyboard, SpaceOrEnterOnTheFocusedControlActsLikeItsClick) {
    struct Case {
        const char* control;
        Key activate_key;
    };
    const Case cases[] = {{"button", Key::Space}, {"chip", Key::Space}, {"choice", Key::Space},
                          {"button", Key::Enter}, {"chip", Key::KeypadEnter}};
    for (const Case& c : cases) {
        NavHost host;
        int clicks = 0;
        bool chip = false;
        Response button, chip_r, choice;
        auto body = [&] {
            button = flat_button("Apply", 120.0f);
            if (button.clicked) ++clicks;
            chip_r = toggle_chip(chip, "Remember me");
            choice = choice_button("Wide", false);
            if (choice.clicked) ++clicks;
        };
        const std::string name = c.control;
        auto target = [&] { return name == "button" ? button.id : name == "chip" ? chip_r.id : choice.id; };
        host.frame(body);
        ASSERT_TRUE(host.focus_by_keys(target, body)) << c.control;
        // Moving the focus clicked nothing.
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(chip);
        // The focus is outlined in the accent.
        EXPECT_TRUE(test::draw_list_has_color(host.draw_list(), accent_color())) << c.control;
        host.frame(body, {key(c.activate_key)});
        host.frame(body);
        if (name == "chip") {
            EXPECT_TRUE(chip) << c.control;
        } else {
            EXPECT_EQ(clicks, 1) << c.control << " " << key_index(c.activate_key);
        }
    }
}

TEST(Keyboard, EscapeClosesAnOpenDropDown) {
    NavHost host;
    int picked = 0;
    Rect box;
    auto body = [&] {
        const ImVec2 at = cursor();
        combo("##kind", "All types", 150.0f, [&] {
            if (ImGui::Selectable("Crosshair")) picked = 1;
        });
        box = Rect{at, ImGui::GetItemRectMax()};
    };
    host.frame(body);
    host.hover(box.center(), body);
    host.press(box.center(), body);
    host.release(box.center(), body);
    host.frame(body);
    ASSERT_EQ(host.runner.context()->OpenPopupStack.Size, 1);
    host.frame(body, {key(Key::Escape)});
    host.frame(body);
    EXPECT_EQ(host.runner.context()->OpenPopupStack.Size, 0);
    EXPECT_EQ(picked, 0);
}

// Left and right step a slider that has the focus, or the one under the pointer; they never
// move the focus in the same press.
TEST(Keyboard, ArrowsStepASliderWithoutMovingTheFocus) {
    NavHost host;
    uint8_t value = 50;
    int clicks = 0;
    Response slider, button;
    auto body = [&] {
        slider = slider_row("", value, 0, 100, "%");
        button = flat_button("Apply", 80.0f);
        if (button.clicked) ++clicks;
    };
    host.frame(body);
    ASSERT_TRUE(host.focus_by_keys([&] { return slider.id; }, body));
    const ImGuiID focused = host.g().NavId;
    host.frame(body, {key(Key::Right)});
    host.frame(body);
    EXPECT_EQ(value, 51);
    EXPECT_EQ(host.g().NavId, focused);
    host.frame(body, {key(Key::Left)});
    host.frame(body, {key(Key::Left)});
    host.frame(body);
    EXPECT_EQ(value, 49);
    EXPECT_EQ(host.g().NavId, focused);
    // Space on a focused slider moves nothing (the pointer is elsewhere).
    host.frame(body, {key(Key::Space)});
    host.frame(body);
    EXPECT_EQ(value, 49);
    // Down leaves it for the button.
    host.frame(body, {key(Key::Down)});
    host.frame(body);
    EXPECT_EQ(host.g().NavId, button.id);

    // A pointer click hides the focus; then the hovered slider takes the arrows and no
    // focus shows up.
    host.hover(button.rect.center(), body);
    host.press(button.rect.center(), body);
    host.release(button.rect.center(), body);
    EXPECT_EQ(clicks, 1);
    host.hover(slider.rect.center(), body);
    const uint8_t before = value;
    host.frame(body, {key(Key::Right)});
    host.frame(body);
    EXPECT_EQ(value, before + 1);
    EXPECT_TRUE(host.g().NavDisableHighlight);
    EXPECT_EQ(clicks, 1);
}

class ConfirmKeysTest : public test::AppFixture {
protected:
    int runs = 0;
    void ask(std::string message = "Write 1 change(s)?") {
        app->pending_confirm = PendingConfirm{"Save binds?", std::move(message), "Save", [this](App&) { ++runs; }};
    }
};

// The dialog shows, at its full size, in the very frame that opens it, with the focus on its
// confirm button: Enter confirms, Escape cancels.
TEST_F(ConfirmKeysTest, EnterConfirmsEscapeCancelsFromTheFirstFrame) {
    open(Tab::Configs);
    for (const std::string& message :
         {std::string("Write 1 change(s)?"),
          std::string("Delete snapshot \"a long name that goes on\"? Its files are removed for good; the account's "
                      "own files stay as they are. This cannot be undone, and it is said at length so that it wraps.")}) {
        ask(message);
        frame();
        ImGuiWindow* w = confirm_window();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->Hidden);
        EXPECT_EQ(w->HiddenFramesCannotSkipItems, 0);
        const ImGuiContext& g = *runner->context();
        ASSERT_FALSE(test::flat_button_rects(w->DrawList).empty());
        EXPECT_FALSE(g.NavDisableHighlight);
        EXPECT_NE(g.NavId, 0u);
        // Its size is what its body took (known to the toolkit one frame later).
        frame();
        EXPECT_NEAR(w->Size.y, w->ContentSize.y + 32.0f, 0.5f) << message;
        EXPECT_EQ(w->Size.x, 452.0f);
        frame({key(Key::Enter)});
        frame();
        EXPECT_FALSE(app->pending_confirm.has_value());
    }
    EXPECT_EQ(runs, 2);

    ask();
    frame();
    frame({key(Key::Escape)});
    frame();
    EXPECT_FALSE(app->pending_confirm.has_value());
    EXPECT_EQ(runs, 2);
    // Space on the focused confirm button is its click too.
    ask();
    frame();
    frame({key(Key::Space)});
    frame();
    EXPECT_EQ(runs, 3);
}

class SidebarKeysTest : public test::AppFixture {};

// The sidebar takes the focus from the keyboard, and Space on an entry opens its tab.
TEST_F(SidebarKeysTest, SpaceOnAFocusedEntryOpensItsTab) {
    open(Tab::Crosshair);
    std::vector<DrawnItem> items;
    auto entry_id = [&](std::string_view label) -> ImGuiID {
        for (const DrawnItem& i : items)
            if (i.label == label) return i.id;
        return 0;
    };
    record_items(&items);
    frame();
    record_items(nullptr);
    const ImGuiID crosshair = entry_id("CROSSHAIR"), binds = entry_id("BINDS");
    ASSERT_NE(crosshair, 0u);
    ASSERT_NE(binds, 0u);
    const ImGuiContext& g = *runner->context();
    // Down from nothing focuses the first control; then down and up walk the window until
    // the BINDS entry has the focus.
    bool reached = false;
    for (int i = 0; i < 30 && !reached; ++i) {
        frame({key(g.NavId == 0 ? Key::Down : i < 15 ? Key::Down : Key::Up)});
        frame();
        reached = g.NavId == binds && !g.NavDisableHighlight;
        if (g.NavId == crosshair) {
            frame({key(Key::Down)});
            frame();
            reached = g.NavId == binds;
        }
    }
    ASSERT_TRUE(reached);
    EXPECT_EQ(app->tab, Tab::Crosshair);
    frame({key(Key::Space)});
    frame();
    EXPECT_EQ(app->tab, Tab::Binds);
}

TEST(WindowFit, TheWholeWindowLiesInTheWorkArea) {
    struct Case {
        float content_scale;
        int work_w, work_h;
        int width, height;  // what the window gets
        float scale;
    };
    const Case cases[] = {
        {1.0f, 1366, 768, 1060, 720, 1.0f},    // 100 %: nothing changes
        {1.0f, 1060, 720, 1060, 720, 1.0f},    // exactly as large
        {1.5f, 1920, 1200, 1590, 1080, 1.5f},  // fits at 150 %
        {1.25f, 1366, 768, 1083, 736, 736.0f / 720.0f},
        {1.5f, 1920, 1040, 1484, 1008, 1008.0f / 720.0f},  // 150 % above a taskbar
        {1.25f, 0, 0, 1325, 900, 1.25f},                   // no work area known
    };
    for (const Case& c : cases) {
        const WindowFit f = fit_window(1060.0f, 720.0f, c.content_scale, c.work_w, c.work_h, 16);
        EXPECT_EQ(f.width, c.width) << c.content_scale << " " << c.work_w;
        EXPECT_EQ(f.height, c.height) << c.content_scale << " " << c.work_w;
        EXPECT_NEAR(f.scale, c.scale, 1e-4f);
        if (c.work_w > 0) {
            EXPECT_LE(f.width, c.work_w);
            EXPECT_LE(f.height, c.work_h);
        }
    }
    // Placed wholly inside, moved as little as it takes.
    EXPECT_EQ(place_inside(100, 50, 1083, 736, 0, 0, 1366, 768).x, 100);
    EXPECT_EQ(place_inside(500, 100, 1083, 736, 0, 0, 1366, 768).x, 283);
    EXPECT_EQ(place_inside(500, 100, 1083, 736, 0, 0, 1366, 768).y, 32);
    EXPECT_EQ(place_inside(-40, -10, 1083, 736, 1920, 30, 1366, 738).x, 1920);
    EXPECT_EQ(place_inside(-40, -10, 1083, 736, 1920, 30, 1366, 738).y, 30);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

class FocusOrderTest : public test::AppFixture {
protected:
    void shift_tab() {
        frame({test::key(Key::LeftShift), test::key(Key::Tab)});
        InputEvent up = test::key(Key::LeftShift);
        up.release = true;
        frame({up});
        frame();
    }
};

// Each move starts from a named control reached with Tab and lands on the control next in
// the page's order: within a card for the arrows, across cards and columns for Tab.
TEST_F(FocusOrderTest, CrosshairTabMovesFollowThePageOrder) {
    struct Case {
        const char* from;
        Key key;  // Key::Unknown: Shift+Tab
        const char* to;
    };
    const Case cases[] = {
        {"Copy code", Key::Down, "import"},               // the row below: not "Apply in-game" beside it, nor the other column's "2160p"
        {"Copy code", Key::Right, "Apply in-game"},
        {"Copy code", Key::Up, "Copy code"},              // the card's first control
        {"Load from account", Key::Up, "Load from account"},  // not "Scope dot uses crosshair color"
        {"xh_style", Key::Down, "Length"},
        {"Length", Key::Down, "Thickness"},
        {"Thickness", Key::Up, "Length"},
        {"1080p", Key::Right, "1440p"},
        {"Import", Key::Down, "Import"},                  // the card's last control
        {"Import", Key::Tab, "Load from account"},        // the next card
        {"Load from account", Key::Unknown, "Import"},
        {"Scope dot uses crosshair color", Key::Tab, "preview"},  // left column, then right
        {"Force this crosshair on every launch (via quellmark.cfg)", Key::Tab, "Classic green"},
        {"account", Key::Unknown, "Save current"},  // back from the top bar to the page's end, scrolled into view
        {"account", Key::Tab, "minimize"},                  // the top bar in reading order
        {"minimize", Key::Tab, "close"},
        {"close", Key::Tab, "CROSSHAIR"},                  // wraps to the sidebar's open entry
        {"CROSSHAIR", Key::Tab, "xh_style"},
        {"xh_style", Key::Unknown, "CROSSHAIR"},
        {"CROSSHAIR", Key::Down, "BINDS"},
        {"CROSSHAIR", Key::Right, "xh_style"},
    };
    open(Tab::Crosshair);
    for (const Case& c : cases) {
        ASSERT_TRUE(tab_to(c.from)) << c.from;
        if (c.key == Key::Unknown)
            shift_tab();
        else
            press({c.key});
        EXPECT_EQ(focused(), c.to) << c.from << " + key " << key_index(c.key);
        EXPECT_EQ(app->tab, Tab::Crosshair);
    }
}

// Input that reaches one frame bunched up, as on a loaded machine, moves the focus as the same
// events in frames of their own do.
TEST_F(FocusOrderTest, BunchedInputMovesTheFocusAsSeparateFramesDo) {
    auto move_to = [](ImVec2 p) { return move(p.x, p.y); };
    const InputEvent tab = key(Key::Tab), tab_up = key_up(Key::Tab);
    const InputEvent shift = key(Key::LeftShift), shift_up = key_up(Key::LeftShift);
    struct Case {
        const char* name;
        const char* from;  // reached with Tab first; "" for none
        std::function<std::vector<InputEvent>()> events;
        const char* to;    // "" where the page decides
        Tab page;
    };
    const Case cases[] = {
        {"a click on a field, the pointer away, Tab", "",
         [&] { return std::vector{move_to(drawn_rect("import").center()), button(true), button(false),
                                  move(1045, 712), tab, tab_up}; },
         "Import", Tab::Crosshair},
        {"a click on a sidebar entry, Tab", "",
         [&] { return std::vector{move_to(drawn_rect("BINDS").center()), button(true), button(false), tab, tab_up}; },
         "", Tab::Binds},
        {"Shift+Tab, Shift let go first", "Load from account", [&] { return std::vector{shift, tab, shift_up, tab_up}; },
         "Import", Tab::Crosshair},
    };
    for (const Case& c : cases) {
        std::string reached[2];
        Tab page[2];
        for (int bunched = 0; bunched < 2; ++bunched) {
            destroy();
            new_window();
            open(Tab::Crosshair);
            if (*c.from) {
                ASSERT_TRUE(tab_to(c.from)) << c.name;
            }
            const std::vector<InputEvent> events = c.events();
            if (bunched) {
                frame(events);
            } else {
                for (const InputEvent& e : events) {
                    runner->frame.pending.push_back(e);
                    frame();
                }
            }
            frame();
            reached[bunched] = focused();
            page[bunched] = app->tab;
        }
        EXPECT_EQ(reached[1], reached[0]) << c.name;
        EXPECT_EQ(page[0], c.page) << c.name;
        EXPECT_EQ(page[1], c.page) << c.name;
        EXPECT_EQ(reached[0], *c.to ? c.to : reached[0]) << c.name;
        EXPECT_NE(reached[0], "") << c.name;
    }
}

// Tab reaches every control of the sign-in page, and Enter on the server's name puts the focus
// into the address field it opens, where Escape puts back the address it held; once past the page, the focus starts on the open tab; Right
// on any sidebar entry opens its page with the focus on the page's first control.
TEST_F(FocusOrderTest, SidebarEntriesEnterTheirPages) {
    start_offline = false;
    make();
    app->tab = Tab::Binds;
    frame();
    ASSERT_TRUE(tab_to("Remember me on this PC"));
    const bool remember = app->login_page.remember;
    press({Key::Space});
    EXPECT_NE(app->login_page.remember, remember);
    ASSERT_TRUE(tab_to("quellmark.app"));
    const std::string address = app->config.online.api_url;
    press({Key::Enter});
    EXPECT_EQ(focused(), "api_url");
    frame({typed('h'), typed('t')});
    frame();
    EXPECT_EQ(app->config.online.api_url, "ht");
    // Escape drops what was typed.
    press({Key::Escape});
    EXPECT_EQ(app->config.online.api_url, address);
    EXPECT_EQ(focused(), "api_url");
    ASSERT_TRUE(tab_to("SIGN IN"));
    LoginPage::continue_offline(app->login_state);
    frame();
    EXPECT_EQ(focused(), "BINDS");
    const std::string first(kPages.front().label), last(kPages.back().label);
    for (int tab = 0; tab < kTabCount; ++tab) {
        const std::string entry(kPages[static_cast<size_t>(tab)].label);
        app->tab = kPages.front().tab;
        frame();
        ASSERT_TRUE(tab_to(first));
        // Down moves one entry; an entry it never reaches (off the window, say) ends the walk.
        for (int step = 0; step < kTabCount && focused() != entry && focused() != last; ++step) press({Key::Down});
        ASSERT_EQ(focused(), entry) << "Down from " << first << " never reaches the entry of page " << entry;
        press({Key::Right});
        const std::string name = focused();
        EXPECT_NE(name, "") << entry;
        EXPECT_EQ(app->tab, static_cast<Tab>(tab)) << entry;
        // The page's first control: Shift+Tab goes back to the open entry.
        shift_tab();
        EXPECT_EQ(focused(), entry) << name;
    }
}

// Tab leaves a text field for the next control, where Space presses it; Enter in the field
// does the card's action; Escape leaves the field and keeps its text.
TEST_F(FocusOrderTest, TextFieldsHandTheKeysOnLikeADialog) {
    open(Tab::Crosshair);
    Crosshair& c = app->config.cs2.crosshair;
    c.gap = 0;
    app->crosshair_page.state.import_text = "cl_crosshair_gap 3";
    ASSERT_TRUE(tab_to("import"));
    EXPECT_EQ(runner->context()->ActiveId, runner->context()->NavId);  // being edited
    press({Key::Enter});
    EXPECT_EQ(c.gap, 3);

    c.gap = 0;
    ASSERT_TRUE(tab_to("import"));
    press({Key::Tab});
    EXPECT_EQ(focused(), "Import");
    press({Key::Space});
    EXPECT_EQ(c.gap, 3);
    EXPECT_EQ(app->crosshair_page.state.import_text, "cl_crosshair_gap 3");

    ASSERT_TRUE(tab_to("import"));
    press({Key::Escape});
    EXPECT_EQ(runner->context()->ActiveId, 0u);
    EXPECT_EQ(focused(), "import");
    EXPECT_EQ(app->crosshair_page.state.import_text, "cl_crosshair_gap 3");
    EXPECT_EQ(app->tab, Tab::Crosshair);
}

// Each move starts from a named control and leaves the focus on the control the user chose,
// whatever the keys changed on the page meanwhile; what is typed on the way lands there.
TEST_F(FocusOrderTest, TheFocusStaysOnWhatTheUserChose) {
    // A key press, keys pressed together, text typed, or text pasted with Ctrl+V.
    struct Step {
        Step(Key k) : keys{k} {}
        Step(std::initializer_list<Key> chord) : keys(chord) {}
        Step(const char* t) : text(t) {}
        static Step paste(const char* t) {
            Step s(t);
            s.pasted = true;
            return s;
        }
        std::vector<Key> keys;  // {Key::Unknown}: Shift+Tab
        const char* text = nullptr;
        bool pasted = false;
    };
    const Step ctrl_enter{Key::LeftControl, Key::Enter}, undo{Key::LeftControl, Key::Z};
    struct Move {
        const char* name;
        Tab tab;
        ScriptKind script;  // the selected script's (Scripts tab)
        const char* from;
        std::vector<Step> keys;
        const char* to;
        std::function<std::string()> state;  // what the page holds afterwards; "" when as it should
    };
    auto buy_items = [this] { return std::get<BuyScript>(app->config.cs2.scripts.at(0).kind).items; };
    auto items_are = [&](std::vector<std::string> want) {
        return [&, want] { return buy_items() == want ? std::string() : fmt::format("items {}", fmt::join(buy_items(), ",")); };
    };
    auto key_is = [this](std::string want) {
        return [this, want] {
            const std::string k = app->binds_page.selected_key.value_or("none");
            return k == want ? std::string() : "selected " + k;
        };
    };
    // The card's notes: of what was refused when `refused` names it, and of pasted line breaks.
    auto notes_are = [this](const std::string& refused, bool pasted) {
        const ImDrawList* dl = content_window()->DrawList;
        const bool noted = test::draw_list_shows(dl, "The game's files cannot hold");
        if (noted != !refused.empty()) return std::string(noted ? "a note" : "no note");
        if (!refused.empty() && !test::draw_list_shows(dl, refused)) return "no note: " + refused;
        if (test::draw_list_shows(dl, kPastedBreakNote) != pasted) return std::string(pasted ? "no paste note" : "a paste note");
        return std::string();
    };
    // The key's command, and the Key card's notes.
    auto command_is = [this, notes_are](std::string key, std::string want, std::string refused = "",
                                        bool pasted = false) {
        return [this, notes_are, key, want, refused, pasted] {
            const std::string c(get_bind(app->binds_page.current, key).value_or("<none>"));
            if (c != want) return fmt::format("{} runs '{}'", key, c);
            return notes_are(refused, pasted);
        };
    };
    auto commands_are = [this](std::vector<std::pair<std::string, std::string>> want) {
        return [this, want] {
            for (const auto& [key, command] : want) {
                const std::string c(get_bind(app->binds_page.current, key).value_or("<none>"));
                if (c != command) return fmt::format("{} runs '{}'", key, c);
            }
            return std::string();
        };
    };
    // The alias's body, and the Script card's notes.
    auto body_is = [this, notes_are](std::string want, std::string refused = "", bool pasted = false) {
        return [this, notes_are, want, refused, pasted] {
            const std::string& b = std::get<AliasScript>(app->config.cs2.scripts.at(0).kind).body;
            if (b != want) return "body '" + b + "'";
            return notes_are(refused, pasted);
        };
    };
    const BuyScript no_items;
    const Move moves[] = {
        {"buy: Space adds", Tab::Scripts, no_items, "P250  $300", {Key::Space}, "P250  $300", items_are({"p250"})},
        {"buy: Space again removes", Tab::Scripts, no_items, "P250  $300", {Key::Space, Key::Space}, "P250  $300",
         items_are({})},
        {"buy: removing a gear item", Tab::Scripts, BuyScript{{"vest", "p250"}}, "Kevlar  $650", {Key::Space},
         "Kevlar  $650", items_are({"p250"})},
        {"buy: a chip removed", Tab::Scripts, BuyScript{{"vest", "p250", "ak47"}}, "1. Kevlar \xE2\x9C\x95", {Key::Space},
         "1. P250 \xE2\x9C\x95", items_are({"p250", "ak47"})},
        {"buy: the last chip removed", Tab::Scripts, BuyScript{{"vest", "p250"}}, "2. P250 \xE2\x9C\x95", {Key::Space},
         "1. Kevlar \xE2\x9C\x95", items_are({"vest"})},
        {"buy: the only chip removed", Tab::Scripts, BuyScript{{"p250"}}, "1. P250 \xE2\x9C\x95", {Key::Space},
         "P250  $300", items_are({})},
        // The catalogue wraps its buttons onto rows: Down and Up go to the row below and back,
        // not along the row.
        {"buy: Down goes to the row below", Tab::Scripts, no_items, "Glock-18  $200", {Key::Down}, "CZ75-Auto  $500", items_are({})},
        {"buy: and Up comes back", Tab::Scripts, no_items, "Glock-18  $200", {Key::Down, Key::Up}, "Glock-18  $200",
         items_are({})},
        {"buy: from a row's end", Tab::Scripts, no_items, "Five-SeveN  $500", {Key::Down}, "R8 Revolver  $600", items_are({})},
        // An item spelt otherwise (a hand-edited script) is the catalogue's item: its button
        // is lit, so pressing it takes the item away instead of adding it again.
        {"buy: an item in other case", Tab::Scripts, BuyScript{{"AK47", "p250"}}, "AK-47  $2700", {Key::Space},
         "AK-47  $2700", items_are({"p250"})},
        {"binds: Enter on a key, then Tab", Tab::Binds, no_items, "kbESCAPE", {Key::Right, Key::Enter, Key::Tab}, "command",
         key_is("F1")},
        {"binds: back to the key", Tab::Binds, no_items, "kbESCAPE", {Key::Right, Key::Enter, Key::Tab, Key::Unknown},
         "kbF1", key_is("F1")},
        {"binds: Down goes to the key below", Tab::Binds, no_items, "kbESCAPE", {Key::Right, Key::Down}, "kb2",
         key_is("none")},
        {"binds: nothing left of or above Esc", Tab::Binds, no_items, "kbESCAPE", {Key::Left, Key::Up}, "kbESCAPE",
         key_is("none")},
        {"binds: the picture is one stop", Tab::Binds, no_items, "Detect key", {Key::Tab}, "kbESCAPE", key_is("none")},
        {"binds: and Tab leaves it", Tab::Binds, no_items, "kbESCAPE", {Key::Right, Key::Right, Key::Tab},
         "Save to account", key_is("none")},
        // F1 and F2 have commands: the text typed after Tab replaces the chosen key's whole
        // command.
        {"binds: typing replaces a command", Tab::Binds, no_items, "kbESCAPE", {Key::Right, Key::Enter, Key::Tab, "slot3"},
         "command", command_is("F1", "slot3")},
        // Enter ends the edit and stays: a next Enter edits the command anew, never reaching
        // "Insert command…" to pick its first entry.
        {"binds: Enter applies and stays", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, "slot3", Key::Enter}, "command", command_is("F1", "slot3")},
        {"binds: Enter, Enter, Enter changes nothing", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, Key::Enter, Key::Enter, Key::Enter}, "command",
         command_is("F1", "+lookatweapon")},
        {"binds: Tab moves on after Enter", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, "slot3", Key::Enter, Key::Tab}, "insert_cmd", command_is("F1", "slot3")},
        {"binds: a double quote is refused", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, "say \"gg\""}, "command", command_is("F1", "say gg", "a double quote")},
        // What a save can hold goes in unremarked: a command may end in a backslash.
        {"binds: a backslash at the end is kept", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, "echo C:\\dir\\"}, "command", command_is("F1", "echo C:\\dir\\")},
        {"binds: Ctrl+Enter breaks no line", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, "slot3", ctrl_enter}, "command", command_is("F1", "slot3", "a line break")},
        {"binds: pasted lines stay commands", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, Step::paste("say a\nsay b\r\nsay c")}, "command",
         command_is("F1", "say a;say b;say c", "", true)},
        // ImGui keeps one field's undo under its id: the next key's command starts without it.
        {"binds: Ctrl+Z in the next key undoes nothing of the last", Tab::Binds, no_items, "kbESCAPE",
         {Key::Right, Key::Enter, Key::Tab, "slot3", Key::Unknown, Key::Right, Key::Enter, Key::Tab, undo}, "command",
         commands_are({{"F1", "slot3"}, {"F2", "buy ammo1"}})},
        {"binds: a row of All binds, then Tab", Tab::Binds, no_items, "bind row", {Key::Down, Key::Enter, Key::Tab},
         "command", key_is("F2")},
        {"binds: Detect key, then a key", Tab::Binds, no_items, "Detect key", {Key::Enter, Key::F5}, "kbF5", key_is("F5")},
        {"scripts: typing replaces an alias's body", Tab::Scripts, AliasScript{"+jump"}, "body", {"+duck"}, "body",
         body_is("+duck")},
        {"scripts: the body refuses a double quote", Tab::Scripts, AliasScript{"+jump"}, "body", {"say \"a\""}, "body",
         body_is("say a", "a double quote")},
        {"scripts: Ctrl+Enter breaks no line of the body", Tab::Scripts, AliasScript{"+jump"}, "body",
         {"noclip", ctrl_enter}, "body", body_is("noclip", "a line break")},
        {"scripts: Enter, Enter, Enter keeps the body", Tab::Scripts, AliasScript{"+jump"}, "body",
         {"noclip", Key::Enter, Key::Enter, Key::Enter}, "body", body_is("noclip")},
        {"scripts: pasted lines stay commands of the body", Tab::Scripts, AliasScript{"+jump"}, "body",
         {Step::paste("noclip\nsay \"a;b\"")}, "body", body_is("noclip;say a;b", "a double quote", true)},
        {"style: the list opens on the current entry", Tab::Crosshair, no_items, "xh_style", {Key::Enter, Key::Down},
         "Static cross (shot feedback)", nullptr},
        {"servers: the top row left to right", Tab::Servers, no_items, "Ping again", {Key::Tab}, "Reload list", nullptr},
        {"import: Escape after Enter", Tab::Crosshair, no_items, "import", {Key::Enter, Key::Escape}, "import", nullptr},
        {"import: then Tab", Tab::Crosshair, no_items, "import", {Key::Enter, Key::Escape, Key::Tab}, "Import", nullptr},
        {"Escape on a button", Tab::Crosshair, no_items, "Import", {Key::Escape, Key::Tab}, "Load from account", nullptr},
        {"Escape on the top bar", Tab::Crosshair, no_items, "minimize", {Key::Escape}, "minimize", nullptr},
        {"Escape on the sidebar", Tab::Crosshair, no_items, "CROSSHAIR", {Key::Escape, Key::Down}, "BINDS", nullptr},
    };
    for (const Move& m : moves) {
        destroy();
        new_window();
        make();
        app->config.cs2.scripts = {Script{"buy", m.script, std::nullopt}};
        app->scripts_page.selected_script = 0;
        app->binds_page.current = KeyBindings{{"F1", "+lookatweapon"}, {"F2", "buy ammo1"}};
        open(m.tab);
        ASSERT_TRUE(tab_to(m.from)) << m.name;
        for (const Step& k : m.keys) {
            if (k.pasted) {
                ImGui::SetClipboardText(k.text);
                frame({key(Key::LeftControl), key(Key::V)});
                frame();
            } else if (k.text) {
                std::vector<InputEvent> typed_text;
                for (const char* c = k.text; *c; ++c) typed_text.push_back(typed(static_cast<char32_t>(*c)));
                frame(typed_text);
                frame();
            } else if (k.keys == std::vector{Key::Unknown}) {
                shift_tab();
            } else {
                std::vector<InputEvent> chord;
                for (Key c : k.keys) chord.push_back(key(c));
                frame(chord);
                frame();
            }
        }
        EXPECT_EQ(focused(), m.to) << m.name;
        if (m.state) {
            EXPECT_EQ(m.state(), "") << m.name;
        }
    }
}

// After a confirmed restore, whose safety snapshot joins the list above the restored one,
// the focus is still on that snapshot's Restore button.
TEST_F(FocusOrderTest, ARestoreKeepsTheFocusOnItsButton) {
    steam = make_steam({{11, "Bob"}});
    tmp.write("steam/userdata/11/730/local/cfg/config.cfg", "bob");
    active_user = 11;
    open(Tab::Configs);
    for (const char* name : {"Old", "Mine"})
        ASSERT_TRUE(create_snapshot(*steam, cs2_game(*app), find_account(app->accounts, 11), name, false));
    refresh_snapshots(*app);
    frame();
    const auto old = std::find_if(app->snapshots.begin(), app->snapshots.end(),
                                  [](const SnapshotEntry& s) { return s.meta.name == "Old"; });
    ASSERT_NE(old, app->snapshots.end());
    ASSERT_TRUE(tab_to("Restore", static_cast<int>(old - app->snapshots.begin())));
    press({Key::Enter});
    ASSERT_TRUE(app->pending_confirm.has_value());
    press({Key::Enter});
    ASSERT_TRUE(writes_done());
    ASSERT_TRUE(frames_until([&] { return app->snapshots.size() == 3; }));
    frame();
    EXPECT_EQ(focused(), "Restore");
    // Enter asks about the same snapshot again.
    press({Key::Enter});
    ASSERT_TRUE(app->pending_confirm.has_value());
    EXPECT_NE(app->pending_confirm->message.find("Copy \"Old\" over"), std::string::npos) << app->pending_confirm->message;
}

// The focus outline of a key cap lies over its neighbours and past the picture's edge: whole on
// all four sides, nothing drawn over it.
TEST_F(FocusOrderTest, AKeysFocusOutlineShowsOnAllFourSides) {
    open(Tab::Binds);
    for (const char* cap : {"kbESCAPE", "kbg", "kbMOUSE4"}) {
        click(drawn_rect(cap).center());
        shift_tab();
        press({Key::Tab});
        ASSERT_EQ(focused(), cap);
        const ui::Rect r = drawn_rect(cap);
        const ImDrawList* dl = content_window()->DrawList;
        const ImU32 rgb_mask = ~IM_COL32_A_MASK;
        const ImU32 outline = ImGui::GetColorU32(ImGuiCol_NavHighlight) & rgb_mask;
        // The command of each vertex, then the last run of outline-coloured vertices that
        // rings the cap 4 px out: the outline drawn last.
        std::vector<int> cmd_of(static_cast<size_t>(dl->VtxBuffer.Size), -1);
        for (int c = 0; c < dl->CmdBuffer.Size; ++c) {
            const ImDrawCmd& dc = dl->CmdBuffer[c];
            for (unsigned int k = 0; k < dc.ElemCount; ++k)
                cmd_of[dc.VtxOffset + dl->IdxBuffer[static_cast<int>(dc.IdxOffset + k)]] = c;
        }
        const ImRect want(r.min.x - 4.0f, r.min.y - 4.0f, r.max.x + 4.0f, r.max.y + 4.0f);
        int cmd = -1, last = -1;
        ImRect band;
        for (int v = 0; v < dl->VtxBuffer.Size;) {
            if ((dl->VtxBuffer[v].col & rgb_mask) != outline) {
                ++v;
                continue;
            }
            ImRect run(dl->VtxBuffer[v].pos, dl->VtxBuffer[v].pos);
            int end_v = v;
            for (; end_v < dl->VtxBuffer.Size && (dl->VtxBuffer[end_v].col & rgb_mask) == outline; ++end_v)
                run.Add(dl->VtxBuffer[end_v].pos);
            const auto near = [](ImVec2 a, ImVec2 b) { return std::fabs(a.x - b.x) < 0.6f && std::fabs(a.y - b.y) < 0.6f; };
            if (near(run.Min, want.Min) && near(run.Max, want.Max)) {
                cmd = cmd_of[static_cast<size_t>(v)];
                last = end_v - 1;
                band = run;
            }
            v = end_v;
        }
        ASSERT_GE(cmd, 0) << cap << ": no outline around it";
        const ImVec4& clip = dl->CmdBuffer[cmd].ClipRect;
        EXPECT_TRUE(clip.x <= band.Min.x && clip.y <= band.Min.y && clip.z >= band.Max.x && clip.w >= band.Max.y) << cap;
        int covered = 0;
        for (int v = last + 1; v < dl->VtxBuffer.Size; ++v) covered += band.Contains(dl->VtxBuffer[v].pos) ? 1 : 0;
        EXPECT_EQ(covered, 0) << cap << ": vertices drawn over its outline";
    }
}

}  // namespace
}  // namespace qm
