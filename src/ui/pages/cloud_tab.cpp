/*
 * Runs the Cloud page. Signed out, it shows one card whose button ends the session; signed in, it
 * starts the page's first load once, drains finished job results, then draws Upload and My configs
 * on the left and Browse on the right. Each card gathers the frame's clicks into a small struct
 * while drawing and acts on them only after the card is closed, through act_my_configs, act_browse
 * or submit_upload. Network requests go through the CloudPage with the link from
 * `needs.online_link()`, and their outcomes come back through drain_cloud_results.
 */
#include "ui/pages/cloud_tab.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include "crosshair/share_code.hpp"
#include "ui/color.hpp"
#include "ui/focus.hpp"
#include "ui/pages/crosshair_widgets.hpp"
#include "ui/text_field.hpp"
#include "ui/fonts.hpp"
#include "ui/tabs.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

// The write that saves a downloaded full config as a snapshot.
constexpr std::string_view kCloudSnapshotControl = "cloud-snapshot";

// What the Upload card reads of the rest of the program.
UploadSources upload_sources(const CloudNeeds& needs, const PageContext& ctx) {
    // Gathers the CS2 settings, the binds being edited, the Steam folder and the selected account.
    // Both the Upload card's summary and the upload itself read the same sources this way.
    return UploadSources{needs.cs2, needs.edited_binds, ctx.steam_dir(), ctx.selected_account()};
}

}  // namespace

// Must run before the cards are drawn. It takes every finished result the page has queued, one at
// a time, and turns each into toasts, a snapshot write or a question about loading binds.
void drain_cloud_results(CloudPage& page, const CloudNeeds& needs, PageContext& ctx) {
    // Every result belongs to a job in flight: an idle page costs a frame nothing here.
    if (page.in_flight() == 0) return;
    const OnlineLink link = needs.online_link();
    const GameDef game = ctx.cs2_game();
    // Both the link and the game are fetched once before the loop. The loop ends when take_result
    // has nothing more to hand back.
    while (std::optional<CloudOutcome> o = page.take_result(link, CloudImport{needs.cs2, game})) {
        // Ending the session and returning leaves any results still queued untaken. The page they
        // belong to is replaced with the session.
        if (o->session_rejected) {
            // The old channel goes with the old page: later results are dropped.
            needs.end_session(std::string(kSessionExpired));
            return;
        }
        // The snapshot config is moved into the job, so it is imported off the frame. No account
        // is passed to the write, and the job's result only adds a toast when the import produced
        // a report.
        if (o->snapshot) {
            // The write reads the snapshot list again when it ends.
            ctx.start_account_write(std::nullopt, std::string(kCloudSnapshotControl), [config = std::move(*o->snapshot), game] {
                CloudOutcome saved = import_snapshot_config(config, game);
                return PageContext::PageAction([report = std::move(saved.report)](PageContext& c) {
                    if (report) c.toast_result(*report);
                });
            });
        }
        if (o->report) ctx.toast_result(std::move(*o->report));
        // The entries and the load function are captured by value because the confirmation runs on
        // a later frame. By then this outcome no longer exists.
        if (o->binds) {
            ctx.ask_confirm("Load binds?", std::move(o->binds->question), "Load",
                            [entries = std::move(o->binds->binds), load = needs.load_unsaved_binds](PageContext& c) {
                                load(entries);
                                c.toast_ok("Binds loaded into the editor - review them in the Binds tab, then Save to "
                                           "account.");
                            });
        }
    }
}

namespace {

// Kinds other than these four are shown in the hint colour.
ImU32 kind_color(std::string_view kind) {
    if (kind == "crosshair") return rgb(0x5fcd55);
    if (kind == "binds") return rgb(0x5096ff);
    if (kind == "scripts") return rgb(0xf0a537);
    if (kind == "snapshot") return rgb(0xc373e6);
    return col::kHint;
}

// Upper-cases byte by byte in the C locale, which changes only ASCII letters in the label.
void kind_badge(const ConfigSummary& c) {
    std::string text(kind_label(std::string_view(c.kind)));
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    badge(text, kind_color(c.kind));
}

void grey(std::string text) { label(hint(std::move(text))); }

void user_text(std::string_view text, FontRef font, ImU32 color) {
    ScopedFont f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    wrapped_text(text);
    ImGui::PopStyleColor();
}

// A plain toolkit button of its own font and text colour; `small` drops the vertical padding.
struct PlainButton {
    const char* text;
    std::optional<ImU32> color;
    std::optional<FontRef> font;
    bool small = true;
};

// Measures under the same optional font that plain_button pushes, so the width matches what is
// drawn. The width is the text plus the frame padding on both sides.
float plain_button_width(const PlainButton& b) {
    std::optional<ScopedFont> f;
    if (b.font) f.emplace(*b.font);
    return ImGui::CalcTextSize(b.text).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

// The font and colour are pushed only when set, and popped in reverse order. With `small` false it
// draws a full-height button.
bool plain_button(const PlainButton& b) {
    std::optional<ScopedFont> f;
    if (b.font) f.emplace(*b.font);
    if (b.color) ImGui::PushStyleColor(ImGuiCol_Text, *b.color);
    const bool clicked = b.small ? ImGui::SmallButton(b.text) : ImGui::Button(b.text);
    if (b.color) ImGui::PopStyleColor();
    return clicked;
}

// Moves the layout onto the current line so that buttons of these widths end at the area's
// right edge; never left of where the line has got to.
void align_right(std::initializer_list<float> widths) {
    // Works out the combined width of the buttons with the spacing between them. For example,
    // widths {40, 30} with spacing 8 give -8 + 48 + 38 = 78, so the cursor moves to the content's
    // right edge minus 78. It stays put if the line is already past that point.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float total = -spacing;
    for (float w : widths) total += w + spacing;
    ImGui::SameLine();
    const ImVec2 at = cursor();
    ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, ImGui::GetCurrentWindow()->ContentRegionRect.Max.x - total), at.y));
}

// Fills a grey box and draws the crosshair at its centre under a clip rect, so a large crosshair
// stays inside the box. The Dummy then reserves the box's size in the layout.
void crosshair_box(const Crosshair& c, ImVec2 size, float scale) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    dl->AddRectFilled(min, max, rgb(0x464646), 0.0f);
    dl->PushClipRect(min, max, true);
    paint_crosshair(dl, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), c, scale, 0.0f);
    dl->PopClipRect();
    ImGui::Dummy(size);
}

}  // namespace

// Acts on the clicks gathered while the card was drawn. Deleting asks first: the confirm keeps the
// page by reference, the id and row by value, and a copy of the link function, which is called
// only when the user confirms.
void act_my_configs(CloudPage& page, const CloudNeeds& needs, PageContext& ctx, const MyConfigsClicks& k) {
    if (k.refresh) page.refresh_mine(needs.online_link());
    if (k.visibility) page.set_public(needs.online_link(), k.visibility->first, k.visibility->second);
    if (k.use) page.fetch(needs.online_link(), *k.use);
    if (k.remove) {
        const uint64_t id = k.remove->first;
        ctx.ask_confirm("Delete config?", fmt::format("Permanently delete \"{}\" from your account?", k.remove->second),
                        "Delete", [&page, id, list = k.list, row = k.remove_row, link = needs.online_link](PageContext&) {
                            page.remove(link(), id);
                            // The row itself, never its delete button, once the list shows again.
                            focus_row(list, row);
                        });
    }
    if (k.sign_out) needs.sign_out();
}

// The header row always takes one line, either the username or an empty line. This keeps the
// Refresh and Sign out buttons at the same height whether or not a name is shown.
void show_my_configs_card(CloudPage& p, const CloudNeeds& needs, PageContext& ctx) {
    MyConfigsClicks k;
    titled_card("My configs", [&] {
        fix_width(available_width());
        const LoginState& login = needs.login_state;
        if (login.signed_in())
            user_text(fmt::format("Signed in as {}", login.username()), body_text(), accent_color());
        else
            ImGui::NewLine();
        const PlainButton refresh{"Refresh", {}, {}, false}, sign_out{"Sign out", {}, {}, false};
        align_right({plain_button_width(refresh), plain_button_width(sign_out)});
        if (plain_button(refresh)) k.refresh = true;
        ImGui::SameLine();
        if (plain_button(sign_out)) k.sign_out = true;
        two_tone_separator();
        // While the list is absent it reads as loading; once it exists but is empty it says
        // nothing was uploaded. The early return leaves both the separator and the buttons in
        // place.
        if (!p.mine()) return grey("Loading\xE2\x80\xA6");
        if (p.mine()->empty()) return grey("Nothing uploaded yet.");
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // Rows of one height, only those in view drawn (the first row measures the height).
        k.list = clipped_rows("mine", p.mine()->size(), -1.0f, [&](size_t i) {
            const ConfigSummary& c = (*p.mine())[i];
            // The row itself first: the keyboard reaches (and selects) it before its buttons.
            const ImVec2 start = cursor();
            const float line_h = ImGui::GetFrameHeight();
            const PlainButton vis{c.is_public ? "PUBLIC" : "PRIVATE", c.is_public ? accent_color() : col::kHint,
                                  bold_font(9.0f)};
            const PlainButton use{"Use"}, remove{"\xE2\x9C\x95"};
            const float buttons = plain_button_width(vis) + plain_button_width(use) + plain_button_width(remove) +
                                  spacing * 2.0f;
            // Up to the buttons, which take their own clicks.
            name_next_item("config");
            // The clickable row ends where the buttons begin, so it never takes their clicks. Its
            // width is held to at least 1 even in a very narrow card.
            const Response row = interact(
                Rect::from_size(start, ImVec2(std::max(1.0f, available_width() - buttons - spacing), line_h)),
                ImGui::GetID("row"), Sense::Click);
            if (row.clicked) p.selected_config = c.id;
            // The selected row is drawn in the header colour, and a hovered row in the hover
            // colour.
            if (p.selected_config == c.id || row.hovered)
                ImGui::GetWindowDrawList()->AddRectFilled(
                    row.rect.min, row.rect.max,
                    ImGui::GetColorU32(p.selected_config == c.id ? ImGuiCol_Header : ImGuiCol_HeaderHovered));
            kind_badge(c);
            ImGui::SameLine();
            // The name is cut to the space left before the buttons, measured from the current
            // cursor after the badge.
            fitted_text(c.name, bold_font(11.0f), col::kLabel,
                         ImGui::GetCurrentWindow()->ContentRegionRect.Max.x - buttons - spacing - cursor().x);
            align_right({buttons});
            // Asks for the opposite of the current visibility. The change itself happens in
            // act_my_configs, after the card.
            if (plain_button(vis)) k.visibility = std::pair{c.id, !c.is_public};
            if (ImGui::IsItemHovered()) tooltip("Click to toggle public sharing");
            ImGui::SameLine();
            if (plain_button(use)) k.use = c.id;
            ImGui::SameLine();
            if (plain_button(remove)) {
                // The row index is stored along with the id and name, so focus can return to this
                // row after the delete.
                k.remove = std::pair{c.id, c.name};
                k.remove_row = i;
            }
            if (ImGui::IsItemHovered()) tooltip("Delete");
            // The first line one frame high whatever its items took, so that every row is as high.
            ImGui::SetCursorScreenPos(start);
            ImGui::Dummy(ImVec2(0.0f, line_h));
            grey(fmt::format("{} downloads \xC2\xB7 {} \xC2\xB7 {}", c.downloads, format_config_size(c.size),
                             format_local_date(c.updated_at)));
            add_space(2.0f);
        });
    });
    act_my_configs(p, needs, ctx, k);
}

void act_browse(CloudPage& page, const CloudNeeds& needs, const BrowseClicks& k) {
    if (k.page) page.browse(needs.online_link(), *k.page);
    if (k.use) page.fetch(needs.online_link(), *k.use);
}

// Every change to the search, type filter or sort asks for page 0, so results are always fetched
// again from the first page.
void show_browse_configs_card(CloudPage& p, const CloudNeeds& needs) {
    BrowseClicks k;
    titled_card("Browse public configs", [&] {
        text_field("cloud_search", p.search, "search name, description or author", 220.0f);
        // Enter in the search field searches in the same way as the Search button.
        if (ImGui::IsItemDeactivated() && enter_pressed()) k.page = 0;
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110.0f);
        const std::string_view current = p.kind_filter ? kind_label(*p.kind_filter) : "All types";
        if (begin_combo("##cloud_kind", std::string(current).c_str())) {
            if (ImGui::Selectable("All types", !p.kind_filter)) {
                p.kind_filter.reset();
                k.page = 0;
            }
            for (ConfigKind kind : kConfigKinds) {
                if (ImGui::Selectable(std::string(kind_label(kind)).c_str(), p.kind_filter == kind)) {
                    p.kind_filter = kind;
                    k.page = 0;
                }
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        if (flat_button("Search", 80.0f).clicked) k.page = 0;

        for (BrowseSort s : {BrowseSort::Newest, BrowseSort::MostUsed}) {
            if (s == BrowseSort::MostUsed) ImGui::SameLine(0.0f, 4.0f);
            // Nothing is fetched again when the sort that is already chosen is clicked.
            if (choice_button(s == BrowseSort::Newest ? "Newest" : "Most used", p.sort == s).clicked && p.sort != s) {
                p.sort = s;
                k.page = 0;
            }
        }
        if (p.in_flight() > 0) {
            ImGui::SameLine();
            grey("loading\xE2\x80\xA6");
        }
        two_tone_separator();
        // With nothing listed, the text depends on whether a request is still running.
        if (p.browsed().empty()) grey(p.in_flight() > 0 ? "Loading\xE2\x80\xA6" : "No public configs found.");
        ImGui::PushID("browse");
        const float right = ImGui::GetContentRegionMax().x;
        for (size_t i = 0; i < p.browsed().size(); ++i) {
            const ConfigSummary& c = p.browsed()[i];
            ImGui::PushID(static_cast<int>(i));
            std::optional<Crosshair> thumb;
            // A thumbnail is drawn only when the config has a preview code that decodes to a
            // crosshair. Otherwise the text starts at the left edge.
            if (auto code = preview_code(c))
                if (auto d = decode_share_code(*code)) thumb = d->crosshair;
            if (thumb) {
                crosshair_box(*thumb, ImVec2(46.0f, 34.0f), 1.2f);
                ImGui::SameLine();
            }
            ImGui::BeginGroup();
            kind_badge(c);
            ImGui::SameLine();
            // A long name is cut at "Use", which must stay inside the card to be clicked.
            fitted_text(c.name, bold_font(11.5f), col::kLabel,
                         ImGui::GetCurrentWindow()->ContentRegionRect.Max.x - 60.0f -
                             ImGui::GetStyle().ItemSpacing.x * 2.0f - cursor().x);
            // A config without an author shows "?".
            grey(fmt::format("by {} \xC2\xB7 {} downloads \xC2\xB7 {}", c.author.value_or("?"), c.downloads,
                             format_local_date(c.updated_at)));
            if (!c.description.empty()) {
                // Wraps the description 70 pixels short of the right edge, leaving room for the
                // 60-wide Use button.
                ImGui::PushTextWrapPos(right - 70.0f);
                user_text(c.description, font_of(Family::Proportional, 10.5f), rgb(0xcdcdcd));
                ImGui::PopTextWrapPos();
            }
            ImGui::EndGroup();
            align_right({60.0f});
            if (flat_button("Use", 60.0f).clicked) k.use = c.id;
            two_tone_separator();
            ImGui::PopID();
        }
        ImGui::PopID();
        // Pages are counted from zero internally and shown counted from one. Previous appears only
        // after the first page, and Next only when the page reports more.
        if (p.page() > 0 || p.more()) {
            if (p.page() > 0) {
                if (plain_button({"\xE2\x80\xB9 Previous", {}, {}, false})) k.page = p.page() - 1;
                ImGui::SameLine();
            }
            grey(fmt::format("page {}", p.page() + 1));
            if (p.more()) {
                ImGui::SameLine();
                if (plain_button({"Next \xE2\x80\xBA", {}, {}, false})) k.page = p.page() + 1;
            }
        }
    });
    act_browse(p, needs, k);
}


// Sends the chosen kind with the current sources. A failure to send shows as an error toast, and
// the returned flag tells whether it went out.
bool submit_upload(CloudPage& page, const CloudNeeds& needs, PageContext& ctx) {
    Status sent = page.upload(needs.online_link(), upload_sources(needs, ctx), ctx.cs2_game());
    if (!sent) ctx.toast_error(sent.error().display());
    return sent.ok();
}

void show_upload_card(CloudPage& p, const CloudNeeds& needs, PageContext& ctx) {
    bool clicked = false;
    titled_card("Upload", [&] {
        for (size_t i = 0; i < std::size(kConfigKinds); ++i) {
            const ConfigKind kind = kConfigKinds[i];
            if (i > 0) ImGui::SameLine(0.0f, 4.0f);
            if (choice_button(kind_label(kind), p.upload_kind == kind).clicked) p.upload_kind = kind;
        }
        grey(p.upload_summary(upload_sources(needs, ctx), ctx.account_label(ctx.selected_account())));
        if (p.upload_kind == ConfigKind::Crosshair) crosshair_box(needs.cs2.crosshair, ImVec2(64.0f, 40.0f), 1.5f);
        label("Name");
        text_field("cloud_upload_name", p.upload_name, "", available_width(), {.max_chars = 60});
        label("Description (optional)");
        text_field_multiline("cloud_upload_description", p.upload_description, "",
                             ImVec2(available_width(),
                                    ImGui::GetTextLineHeight() * 2.0f + ImGui::GetStyle().FramePadding.y * 2.0f),
                             false, {.max_chars = 500});
        toggle_chip(p.upload_public, "Share publicly (anyone can browse and use it)");
        // While any request is in flight the button is disabled. The `&& !busy` also ignores a
        // click that registers anyway.
        const bool busy = p.in_flight() > 0;
        ImGui::BeginDisabled(busy);
        clicked = flat_button("Upload", std::min(available_width(), 260.0f)).clicked && !busy;
        ImGui::EndDisabled();
    });
    // The upload is sent after the card is closed, like the other cards' actions.
    if (clicked) submit_upload(p, needs, ctx);
}

void show_cloud_tab(CloudPage& page, const CloudNeeds& needs, PageContext& ctx) {
    // Signed out, only the offline card is drawn: no load, no draining of results and no other
    // cards. Sign in ends the session with no message.
    if (!needs.login_state.signed_in()) {
        titled_card("Cloud", [&] {
            fix_width(available_width());
            label("You're using Quellmark offline. Sign in to upload, share and browse configs.");
            if (wide_button("Sign in").clicked) needs.end_session(std::nullopt);
        });
        return;
    }
    // Loads the page's data only once, on the first signed-in frame where it is not yet loaded.
    if (!page.loaded()) page.load(needs.online_link());
    drain_cloud_results(page, needs, ctx);
    two_columns(
        0.42f,
        [&] {
            show_upload_card(page, needs, ctx);
            show_my_configs_card(page, needs, ctx);
        },
        [&] { show_browse_configs_card(page, needs); });
}

}  // namespace qm
