// The per-frame update: theme, probes, the painted window chrome, the top bar, the sidebar
// and the page, then the report slots.
#include <imgui_internal.h>

#include <array>

#include "snapshots/backup.hpp"
#include "steam/game_files.hpp"
#include "ui/account_writes.hpp"
#include "ui/app.hpp"
#include "ui/color.hpp"
#include "ui/focus.hpp"
#include "ui/fonts.hpp"
#include "ui/page_contexts.hpp"
#include "ui/autosave.hpp"
#include "ui/reports.hpp"
#include "ui/services.hpp"
#include "ui/tabs.hpp"
#include "ui/theme.hpp"
#include "ui/widgets.hpp"
#include "watcher/watcher.hpp"

namespace qm {

using namespace ui;

ChromeLayout chrome_layout(ImVec2 size) {
    ChromeLayout l;
    l.window = Rect{ImVec2(0.0f, 0.0f), size};
    l.frame = l.window.shrink(6.0f);
    l.inner = l.frame.shrink(1.0f);
    const Rect& i = l.inner;
    l.strip = Rect{i.min, ImVec2(i.max.x, i.min.y + 2.0f)};
    l.header = Rect{ImVec2(i.min.x, i.min.y + 2.0f), ImVec2(i.max.x, i.min.y + 32.0f)};
    const Rect& h = l.header;
    l.close_button = Rect::from_size(ImVec2(i.max.x - 30.0f, h.min.y + 4.0f), ImVec2(24.0f, 20.0f));
    l.min_button = Rect::from_size(ImVec2(i.max.x - 58.0f, h.min.y + 4.0f), ImVec2(24.0f, 20.0f));
    l.top_bar = Rect{ImVec2(i.min.x + 200.0f, h.min.y + 4.0f), ImVec2(l.min_button.min.x - 10.0f, h.max.y - 4.0f)};
    l.sidebar = Rect{ImVec2(i.min.x, h.max.y + 1.0f), ImVec2(i.min.x + 78.0f, i.max.y)};
    l.content = Rect{ImVec2(i.min.x + 78.0f + 16.0f, h.max.y + 10.0f), ImVec2(l.frame.max.x - 12.0f, l.frame.max.y - 8.0f)};
    l.page = Rect{ImVec2(i.min.x, h.max.y + 1.0f), i.max};
    return l;
}

Rect ChromeLayout::sidebar_row(int row) const {
    return Rect::from_size(ImVec2(inner.min.x, header.max.y + 1.0f + 14.0f + 66.0f * static_cast<float>(row)),
                           ImVec2(78.0f, 66.0f));
}

namespace {


constexpr std::string_view kProductName = "Quellmark";

void paint_centered(ImDrawList* dl, FontRef f, ImVec2 center, ImU32 color, std::string_view text) {
    ImVec2 s = text_size(f, text);
    paint_text(dl, f, ImVec2(center.x - s.x * 0.5f, center.y - s.y * 0.5f), color, text);
}

// The band at the top: a gradient through three colours, its lower row darker.
void paint_strip(ImDrawList* dl, const Rect& band) {
    const std::array<ImU32, 3> upper = {rgb(Rgb{55, 177, 218}), rgb(Rgb{204, 70, 205}), rgb(Rgb{204, 227, 53})};
    std::array<ImU32, 3> lower{};
    for (size_t i = 0; i < 3; ++i) lower[i] = scale_rgb(upper[i], 0.55f);
    const float mid = (band.min.x + band.max.x) * 0.5f;
    const float xs[3] = {band.min.x, mid, band.max.x};
    for (int seg = 0; seg < 2; ++seg) {
        dl->AddRectFilledMultiColor(ImVec2(xs[seg], band.min.y), ImVec2(xs[seg + 1], band.min.y + 1.0f), upper[seg],
                                    upper[seg + 1], upper[seg + 1], upper[seg]);
        dl->AddRectFilledMultiColor(ImVec2(xs[seg], band.min.y + 1.0f), ImVec2(xs[seg + 1], band.max.y), lower[seg],
                                    lower[seg + 1], lower[seg + 1], lower[seg]);
    }
}

// "Quell" in white and "mark" in the accent, as one word.
void paint_word_mark(ImDrawList* dl, ImVec2 left_center) {
    FontRef f = bold_font(13.0f);
    std::string_view first = kProductName.substr(0, 5), second = kProductName.substr(5);
    ImVec2 s1 = text_size(f, first);
    ImVec2 s2 = text_size(f, second);
    paint_text(dl, f, ImVec2(left_center.x, left_center.y - s1.y * 0.5f), col::kHovered, first);
    paint_text(dl, f, ImVec2(left_center.x + s1.x, left_center.y - s2.y * 0.5f), accent_color(), second);
}

// Laid out from the right edge leftwards, drawn left to right: the order the keyboard walks.
void show_top_bar(App& app, FrameContext& frame, const Rect& bar) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cy = bar.center().y;
    RightToLeft row(bar.max.x, cy, ImGui::GetStyle().ItemSpacing.x);

    // Account picker, its label to its left.
    const Rect account_box = row.take(ImVec2(220.0f, ImGui::GetFrameHeight()));
    const FontRef lf = font_of(Family::Proportional, 10.0f);
    const Rect account_label_rect = row.take(text_size(lf, "account"));
    row.space(14.0f);

    // User.
    const bool signed_in = app.login_state.kind == LoginState::Kind::SignedIn;
    const bool offline = app.login_state.kind == LoginState::Kind::Offline;
    const FontRef uf = signed_in ? bold_font(10.5f) : font_of(Family::Proportional, 10.0f);
    const std::string user =
        signed_in ? "\xF0\x9F\x91\xA4 " + app.login_state.username() : offline ? std::string("offline") : std::string();  // U+1F464
    std::optional<Rect> user_rect;
    if (!user.empty()) {
        user_rect = row.take(text_size(uf, user));
        row.space(10.0f);
    }

    // Game state: the text, and the dot to its left. The probe's answer changes the text, so
    // its room is that of the longer one (the text ends at the room's right edge); the update
    // control, which background work shows and resizes, comes last, where it moves nothing.
    const ImU32 c = app.game_probe.running() ? col::kRunning : col::kHint;
    const char* state = app.game_probe.running() ? "cs2.exe running" : "cs2.exe closed";
    FontRef sf = font_of(Family::Proportional, 10.0f);
    const ImVec2 state_size = text_size(sf, state);
    const Rect state_room = row.take(ImVec2(std::max(text_size(sf, "cs2.exe running").x, text_size(sf, "cs2.exe closed").x), state_size.y));
    const Rect sr{ImVec2(state_room.max.x - state_size.x, state_room.min.y), state_room.max};
    FontRef df = font_of(Family::Proportional, 9.0f);
    const char* dot = "\xE2\x97\x8F";  // U+25CF
    const ImVec2 dot_size = text_size(df, dot);
    const float dot_right = sr.min.x - ImGui::GetStyle().ItemSpacing.x;
    const Rect dr{ImVec2(dot_right - dot_size.x, cy - dot_size.y * 0.5f), ImVec2(dot_right, cy + dot_size.y * 0.5f)};
    row.take(dot_size);

    const std::optional<ImVec2> update_size = update_control_size(app.update_page);
    const std::optional<Rect> update = update_size ? std::optional(row.take(*update_size)) : std::nullopt;
    if (update && show_update_button(app.update_page, *update, frame))
        offer_update(app.update_page, page_needs(app, app.update_page), app.page_context());

    paint_text(dl, df, dr.min, c, dot);
    paint_text(dl, sf, sr.min, c, state);
    if (user_rect && signed_in) {
        name_next_item("user");
        Response resp = interact(*user_rect, ImGui::GetID("user"), Sense::Click);
        paint_text(dl, uf, user_rect->min, accent_color(), user);
        if (resp.hovered) tooltip("Open Cloud");
        if (resp.clicked) app.tab = Tab::Cloud;
    } else if (user_rect) {
        paint_text(dl, uf, user_rect->min, col::kHint, user);
    }
    paint_text(dl, lf, account_label_rect.min, col::kHint, "account");
    ImGui::SetCursorScreenPos(account_box.min);
    const std::optional<uint32_t> before = app.config.ui.account;
    combo("##account", account_label(app, app.config.ui.account), 220.0f, [&] {
        for (size_t i = 0; i < app.accounts.size(); ++i) {
            const SteamAccount& a = app.accounts[i];
            IdScope id(static_cast<int>(i));
            if (selectable_text(steam_account_label(a), app.config.ui.account == a.account_id))
                app.config.ui.account = a.account_id;
        }
    });
    if (app.config.ui.account != before) reload_binds(app);
}

void show_chrome(App& app, FrameContext& frame, const ChromeLayout& l) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // W's fill shows only outside F: paint that ring, not the whole window under I again.
    const Rect& w = l.window;
    const Rect& f = l.frame;
    dl->AddRectFilled(w.min, ImVec2(w.max.x, f.min.y), col::kPanel);
    dl->AddRectFilled(ImVec2(w.min.x, f.max.y), w.max, col::kPanel);
    dl->AddRectFilled(ImVec2(w.min.x, f.min.y), ImVec2(f.min.x, f.max.y), col::kPanel);
    dl->AddRectFilled(ImVec2(f.max.x, f.min.y), ImVec2(w.max.x, f.max.y), col::kPanel);
    stroke_outside(dl, l.frame, col::kBlack);
    stroke_inside(dl, l.frame, col::kCardStroke);
    paint_hatched(dl, l.inner);
    paint_strip(dl, l.strip);
    const Rect& h = l.header;
    dl->AddRectFilled(h.min, h.max, col::kPanel);
    dl->AddRectFilled(ImVec2(h.min.x, h.max.y - 1.0f), h.max, col::kBlack);
    paint_word_mark(dl, ImVec2(l.inner.min.x + 12.0f, h.center().y));

    // The top bar and the buttons go first, so that they win the pointer over the header; left
    // to right, as the keyboard walks them.
    show_top_bar(app, frame, l.top_bar);
    FontRef glyph = bold_font(12.0f);
    name_next_item("minimize");
    Response min = interact(l.min_button, ImGui::GetID("min"), Sense::Click);
    paint_centered(dl, glyph, l.min_button.center(), min.hovered ? col::kHovered : col::kHint, "\xE2\x80\x94");
    name_next_item("close");
    Response close = interact(l.close_button, ImGui::GetID("close"), Sense::Click);
    paint_centered(dl, glyph, l.close_button.center(), close.hovered ? col::kError : col::kHint, "\xE2\x9C\x95");

    name_next_item("header");
    // Only the pointer drags the window: the header takes no keyboard focus.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    Response drag = interact(h, ImGui::GetID("drag-header"), Sense::ClickAndDrag);
    ImGui::PopItemFlag();
    if (drag.drag_started) frame.start_drag();
    if (close.clicked) frame.close();
    if (min.clicked) frame.minimize();
}

void show_sidebar(App& app, const ChromeLayout& l) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Rect& s = l.sidebar;
    dl->AddRectFilled(s.min, s.max, col::kPanel);
    dl->AddRectFilled(ImVec2(s.max.x, s.min.y), ImVec2(s.max.x + 1.0f, s.max.y), col::kBlack);

    // Every row is asked first, so that a click shows as the only selection in its frame.
    std::array<Response, kTabCount> rows;
    {
        FocusZoneScope zone(FocusZone::Sidebar);
        ImGui::PushID("tab");
        for (int r = 0; r < kTabCount; ++r) {
            name_next_item(kPages[r].label);
            // Like a tab strip, only the open entry is on Tab's way; the arrows reach them all.
            if (r != static_cast<int>(app.tab)) focus_skip_tab();
            rows[r] = interact(l.sidebar_row(r), ImGui::GetCurrentWindow()->GetID(r), Sense::Click);
        }
        ImGui::PopID();
    }
    for (int r = 0; r < kTabCount; ++r)
        if (rows[r].clicked || (rows[r].id != 0 && rows[r].id == focus_entering_page())) app.tab = static_cast<Tab>(r);
    // Shown again after the sign-in page (or at start): the focus starts on the open tab.
    int& drawn_in_frame = *ImGui::GetStateStorage()->GetIntRef(ImGui::GetID("sidebar-drawn"), -1);
    const int frame_no = ImGui::GetFrameCount();
    if (drawn_in_frame != frame_no - 1) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        const bool shown = g.NavId != 0 && !g.NavDisableHighlight;
        ImGui::SetFocusID(rows[static_cast<int>(app.tab)].id, ImGui::GetCurrentWindow());
        g.NavDisableHighlight = !shown;
        // Not the window's first control, which the toolkit would pick for a new window.
        g.NavInitRequest = false;
        g.NavInitResultId = 0;
    }
    drawn_in_frame = frame_no;

    const FontRef icon_font = font_of(Family::Icons, 26.0f);
    const FontRef label_font = bold_font(8.5f);
    const float x0 = l.inner.min.x;
    for (int r = 0; r < kTabCount; ++r) {
        const Rect row = l.sidebar_row(r);
        const bool selected = static_cast<int>(app.tab) == r;
        if (selected) {
            dl->AddRectFilled(row.min, row.max, col::kWindow);
            auto hline = [&](float y, ImU32 c) { dl->AddRectFilled(ImVec2(x0, y), ImVec2(x0 + 79.0f, y + 1.0f), c); };
            hline(row.min.y, col::kBlack);
            hline(row.min.y + 1.0f, col::kCardStroke);
            hline(row.max.y, col::kBlack);
            hline(row.max.y - 1.0f, col::kCardStroke);
        }
        const float cy = row.center().y;
        ImU32 icon_color = selected ? accent_color() : rows[r].hovered ? col::kLabel : rgb(0x5a5a5a);
        paint_centered(dl, icon_font, ImVec2(x0 + 39.0f, cy - 8.0f), icon_color, kPages[r].icon);
        paint_centered(dl, label_font, ImVec2(x0 + 39.0f, cy + 20.0f), selected ? col::kLabel : rgb(0x555555),
                       kPages[r].label);
    }
}

// What start-up would otherwise do before the window shows anything: the leftover passes walk
// every account's cfg folders and every snapshot, the game probe lists the processes, and the
// snapshot list reads every snapshot's record.
void start_up_jobs(App& app) {
    // What it can't settle it leaves for the next start.
    start_store_upkeep(app, [steam = app.steam_dir, game = cs2_game(app), restores = app.seams.remove_restore_leftovers,
                             snapshots = app.seams.remove_snapshot_leftovers, log = app.watcher_shared] {
        snapshots();
        // Under the store's lock, as restores run: a restore at work is never taken for leftovers.
        std::lock_guard lock(snapshot_store_mutex());
        if (steam)
            for (std::string& note : restores(*steam, game)) log_activity(log, std::move(note));
    });
    app.game_probe.start(app.now(), app.seams.is_process_running, app.repaint);
    refresh_snapshots_later(app);
}

// The finished sign-in and update jobs, drawn or not.
void poll_jobs(App& app, FrameContext& frame) {
    poll_login_jobs(app.login_page, page_needs(app, app.login_page), app.page_context());
    poll_update_jobs(app.update_page, page_needs(app, app.update_page), app.page_context(), frame);
}

// The whole window over the display: chrome, the page, the reports and the dialog.
void draw_window(App& app, FrameContext& frame, ImVec2 size) {
    const ChromeLayout l = chrome_layout(size);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##quellmark", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(2);

    // 4. Chrome and top bar.
    show_chrome(app, frame, l);
    // 5. Finished sign-in and update jobs.
    poll_jobs(app, frame);

    // 6. The page.
    Rect toast_area;
    if (app.login_state.kind == LoginState::Kind::SignedOut) {
        FocusZoneScope zone(FocusZone::Page);
        show_login_window(app.login_page, page_needs(app, app.login_page), l.page);
        toast_area = l.page.shrink(12.0f);
    } else {
        show_sidebar(app, l);
        FocusZoneScope zone(FocusZone::Page);
        show_content_area(app, l.content);
        toast_area = l.content;
    }
    stroke_inside(ImGui::GetWindowDrawList(), l.frame, col::kCardStroke);

    // 7. Reports over the page.
    show_toast(app, toast_area);
    ImGui::End();
    show_confirm_modal(app);
}

}  // namespace

void App::run_frame(FrameContext& frame) {
    set_frame_input(&frame.input_events());
    reset_auto_ids();
    hook_items_this_frame();
    focus_frame_begin();
    content_scale = frame.content_scale();

    // A steady caret: a blinking one redraws the whole window twice a second while a field
    // has the keyboard, which costs an idle window many times its usual share of a core.
    ImGui::GetIO().ConfigInputTextCursorBlink = false;

    // 1. Theme, only when the accent changed.
    if (applied_accent_ != config.ui.accent) {
        apply_theme(config.ui.accent);
        applied_accent_ = config.ui.accent;
    }
    // 2. Minimise once when asked at start.
    if (start_up_.minimize) {
        start_up_.minimize = false;
        frame.minimize();
    }
    // 3. The game probe; the Configs tab's readings of Steam and the disk come the same way
    // (the tab starts them).
    game_probe.poll(now(), seams.is_process_running, repaint);
    configs_page.take_readings(config.ui.account);
    poll_account_writes(*this);

    // While minimised the display is 0 x 0: timers and saving go on, drawing does not.
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    if (size.x > 0.0f && size.y > 0.0f) {
        draw_window(*this, frame, size);
    } else {
        poll_jobs(*this, frame);
    }
    autosave(*this, frame);
    // The start-up work begins in the second frame, once the first one is on screen, and that
    // one follows at once.
    if (!start_up_.done) {
        if (start_up_.first_frame_done) {
            start_up_.done = true;
            start_up_jobs(*this);
        }
        start_up_.first_frame_done = true;
    }

    // 8. Timers run without input.
    frame.request_repaint_after(start_up_.done ? std::chrono::milliseconds(500) : std::chrono::milliseconds(0));
    // The keyboard moves the focus and activates the focused control, except while a bind
    // waits for its key: that key is the bind's alone (the flag counts from the next frame).
    ImGuiIO& io = ImGui::GetIO();
    if (binds_page.detect_key)
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    else
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    focus_frame_end();
    set_frame_input(nullptr);
}

}  // namespace qm
