/*
 * Draws the Servers tab: a server picker card that compares the chosen blocked locations with the
 * firewall's installed rules and applies them, a quick-select card of whole-region actions, and a
 * list of relay locations with pings and per-location toggles. Each frame starts by loading the
 * page's state and turning any finished job's report into a toast. The cards only record clicks on
 * buttons such as apply, reload and ping while drawing; the calls they trigger run after the card
 * is drawn. Edits of the blocked list go straight into the settings, while the firewall reading
 * stays on the page and decides the "dirty" state and the BLOCKED badges.
 */
#include "ui/pages/servers_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <set>

#include "servers/page.hpp"
#include "ui/tabs.hpp"
#include "ui/system_words.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

constexpr ImU32 kRed = IM_COL32(230, 80, 80, 255);
constexpr float kSpacing = 6.0f;
constexpr float kButtonHeight = 24.0f;
// The firewall line keeps room for a reading that failed as one usually does, so that the
// button below stays put when it does.
constexpr std::string_view kFirewallLineRoom =
    "Reading firewall rules failed: running PowerShell: The system cannot find the file specified. (os error 2)";

void at(const Rect& r) { ImGui::SetCursorScreenPos(r.min); }

// The 18 is the button's padding on top of its label, so that rows can reserve the width before
// the button is drawn.
float button_width(std::string_view text) { return text_size(button_text(), text).x + 18.0f; }

// Colours by ping bands; a location with no entry or an empty reading gets the hint colour. For
// example, 45 ms is green, 90 ms yellow, 150 ms orange and 151 ms red.
ImU32 ping_color(const PingTable& t, const std::string& code) {
    auto it = t.pings.find(code);
    if (it == t.pings.end() || !it->second) return col::kHint;
    const uint32_t ms = *it->second;
    if (ms < 46) return IM_COL32(140, 210, 90, 255);
    if (ms < 91) return IM_COL32(220, 200, 60, 255);
    if (ms < 151) return IM_COL32(235, 140, 40, 255);
    return kRed;
}

// As a set, order and duplicates in the blocked list drop out, so two lists with the same codes in
// another order compare equal to the firewall's set.
std::set<std::string> wanted_set(const ServerPickerSettings& sp) {
    const auto& b = sp.blocked;
    return {b.begin(), b.end()};
}

}  // namespace

void show_servers_tab(ServersPage& page, const ServersNeeds& needs, PageContext& ctx) {
    // Called every frame, before any card reads the locations, pings or firewall state.
    page.load();
    // A report is taken once, so each finished job toasts a single time.
    if (auto report = page.take_messages()) {
        if (report->ok)
            ctx.toast_ok(report->text);
        else
            ctx.toast_error(report->text);
    }
    two_columns(
        0.38f, [&] { show_server_picker_card(page, needs, ctx); }, [&] { show_locations_card(page, needs); });
}

void show_server_picker_card(ServersPage& page, const ServersNeeds& needs, PageContext& ctx) {
    ServerPickerSettings& sp = needs.server_picker;
    const std::set<std::string> wanted = wanted_set(sp);
    const std::optional<std::set<std::string>>& installed = page.firewall_codes();
    // Not dirty while the firewall is still being read or its reading failed: with no installed
    // set there is nothing to compare against.
    const bool dirty = installed && *installed != wanted;
    bool apply = false;
    bool switched_off = false;

    titled_card("Server picker", [&] {
        // Set only on the frame the chip goes from on to off, not on every frame it stays off.
        if (toggle_chip(sp.enabled, "Enable server picker").changed && !sp.enabled) switched_off = true;
        label(hint(std::string(words::kPickerHint)));
        two_tone_separator();
        // What the firewall jobs report shares one place, there from the first frame, so that
        // the button below stays where it was when a reading or an apply ends.
        const FontRef small = font_of(Family::Proportional, 10.0f);
        if (!page.has_firewall())
            label(hint(std::string(words::kNoFirewall)));
        else if (page.applying())
            status_line("Applying - confirm the administrator prompt\xE2\x80\xA6", body_text(), accent_color(), body_text(),
                        kFirewallLineRoom);
        else if (page.firewall_error())
            status_line(*page.firewall_error(), small, kRed, body_text(), kFirewallLineRoom);
        else if (!installed)
            status_line("Reading firewall rules\xE2\x80\xA6", small, col::kHint, body_text(), kFirewallLineRoom);
        else if (installed->empty())
            status_line("Firewall: no locations blocked", small, col::kHint, body_text(), kFirewallLineRoom);
        else
            status_line(fmt::format("Firewall: {} location(s) blocked", installed->size()), body_text(), accent_color(),
                        body_text(), kFirewallLineRoom);
        // Disabled unless there is a difference to write and no apply is already running.
        const bool usable = sp.enabled && !page.applying() && dirty;
        ImGui::BeginDisabled(!usable);
        const bool pressed = wide_button("Apply (administrator)").clicked;
        ImGui::EndDisabled();
        // The press alone is not trusted: a click counts only when the button was usable this
        // frame.
        apply = pressed && usable;
        // An empty status line still takes its height, so the text below does not move when the
        // selection starts or stops differing.
        if (sp.enabled) {
            // Its line is kept while the firewall reading that decides it runs.
            status_line(dirty ? "Selection differs from the firewall - apply to update." : "", small, accent_color());
        } else {
            label(hint("Enable the picker to apply blocks."));
        }
        label(hint("Changes affect new matchmaking searches. Blocking every location near you can make queues long or fail."));
    });

    titled_card("Quick select", [&] {
        // The region rows come with the relay list: below the buttons, they move nothing.
        if (flat_button("Allow all", 100.0f).clicked) sp.blocked.clear();
        ImGui::SameLine();
        // Only codes not already in the list are added, so pressing it twice adds nothing the
        // second time.
        if (flat_button("Block high ping (>120)", 160.0f).clicked)
            append_missing(sp.blocked, high_ping_codes(page.locations(), page.ping_table()));
        two_tone_separator();
        const float avail = available_width();
        for (int ri = 0; ri < kRegionCount; ++ri) {
            const Region r = static_cast<Region>(ri);
            size_t n_codes = 0, n_blocked = 0;
            for (const RelayLocation& l : page.locations()) {
                if (l.region != r) continue;
                ++n_codes;
                n_blocked += is_blocked(sp.blocked, l.code) ? 1 : 0;
            }
            // A region with no locations in the current list gets no row at all.
            if (n_codes == 0) continue;
            // Every region row has buttons with the same labels; the region's number keeps their
            // ids apart.
            ImGui::PushID(ri);
            const ImVec2 start = cursor();
            const float cy = start.y + kButtonHeight * 0.5f;
            // Takes places from the right edge inward, so "Only this" lands rightmost, then
            // "Allow", then "Block" to its left.
            RightToLeft buttons(start.x + avail, cy, kSpacing);
            const Rect only = buttons.take(ImVec2(button_width("Only this"), kButtonHeight));
            const Rect allow = buttons.take(ImVec2(button_width("Allow"), kButtonHeight));
            const Rect block = buttons.take(ImVec2(button_width("Block"), kButtonHeight));
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const std::string_view name = region_name(r);
            const ImVec2 ns = text_size(bold_font(10.5f), name);
            paint_text(dl, bold_font(10.5f), ImVec2(start.x, cy - ns.y * 0.5f), col::kLabel, name);
            const std::string count = fmt::format("{}/{} blocked", n_blocked, n_codes);
            const FontRef nf = font_of(Family::Proportional, 10.0f);
            paint_text(dl, nf, ImVec2(start.x + ns.x + 8.0f, cy - text_size(nf, count).y * 0.5f), col::kHint, count);
            // Drawn left to right, the order Tab walks.
            at(block);
            if (flat_button("Block", block.size().x).clicked) block_region(sp.blocked, page.locations(), r);
            at(allow);
            if (flat_button("Allow", allow.size().x).clicked) allow_region(sp.blocked, page.locations(), r);
            at(only);
            const Response o = flat_button("Only this", only.size().x);
            if (o.hovered) tooltip("Block every other region");
            if (o.clicked) block_only_region(sp.blocked, page.locations(), r);
            // Puts the cursor back at the row's start and reserves one button height across the
            // full width, since the buttons were placed by absolute position.
            ImGui::SetCursorScreenPos(start);
            ImGui::Dummy(ImVec2(avail, kButtonHeight));
            ImGui::PopID();
        }
    });

    // Applies the set taken at the start of this call.
    if (apply) page.apply_firewall(wanted);
    // Asks only when rules are known to be installed; confirming applies an empty set, which
    // removes every block.
    if (switched_off && installed && !installed->empty()) {
        ctx.ask_confirm("Remove server blocks?",
                    "The server picker is off, but locations are still blocked in Windows Firewall. Remove those rules "
                    "now? (Needs administrator.)",
                    "Remove", [&page](PageContext&) { page.apply_firewall({}); });
    }
}

void show_locations_card(ServersPage& page, const ServersNeeds& needs) {
    ServerPickerSettings& sp = needs.server_picker;
    const std::optional<std::set<std::string>>& installed = page.firewall_codes();
    bool reload = false;
    bool ping_again = false;

    titled_card("Locations", [&] {
        const float avail = available_width();
        const ImVec2 start = cursor();
        const float cy = start.y + kButtonHeight * 0.5f;
        RightToLeft buttons(start.x + avail, cy, kSpacing);
        const Rect rl = buttons.take(ImVec2(button_width("Reload list"), kButtonHeight));
        // While pings are out the button shows their count, and its width follows that text.
        const std::string second = page.ping_table().pending_pings > 0
                                       ? fmt::format("Pinging\xE2\x80\xA6 {}", page.ping_table().pending_pings)
                                       : std::string("Ping again");
        const Rect pa = buttons.take(ImVec2(button_width(second), kButtonHeight));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const FontRef nf = font_of(Family::Proportional, 10.0f);
        // The summary fits beside the buttons; the list's own error is told whole where the
        // list goes. A failed firewall reading, told in the picker's card, leaves the list as
        // it is, and so its summary.
        if (!page.status() || page.status() == page.firewall_error()) {
            const std::string head = locations_summary(page);
            // The summary is cut to end a spacing short of the leftmost button.
            paint_fitted(dl, nf, ImVec2(start.x, cy - text_size(nf, head).y * 0.5f), buttons.x() - kSpacing, col::kHint,
                         head);
        }
        // Drawn left to right, the order Tab walks.
        at(pa);
        ping_again = flat_button(second, pa.size().x).clicked;
        at(rl);
        reload = flat_button("Reload list", rl.size().x).clicked;
        ImGui::SetCursorScreenPos(start);
        ImGui::Dummy(ImVec2(avail, kButtonHeight));

        toggle_chip(page.sort_by_ping, "Sort by ping");
        two_tone_separator();
        // Below every control of the card, so that the list's job ending moves none of them. A
        // failed firewall reading is told in the picker's card.
        if (page.status() && page.status() != page.firewall_error()) label(StyledText{*page.status(), nf, kRed});
        // Leaves only the card's body; the reload and ping requests below still run.
        if (page.locations().empty()) return;

        // Sorted by ping, or else the list's own order, which keeps each region's locations
        // together for the headers.
        std::vector<size_t> order;
        if (page.sort_by_ping) {
            order = ping_order(page.locations(), page.ping_table());
        } else {
            for (size_t i = 0; i < page.locations().size(); ++i) order.push_back(i);
        }
        std::optional<Region> last_region;
        std::optional<std::string> toggled_on, toggled_off;
        for (size_t i : order) {
            const RelayLocation& loc = page.locations()[i];
            // Region headings appear only in list order; sorted by ping, regions interleave and
            // headings would repeat.
            if (!page.sort_by_ping && loc.region != last_region) {
                add_space(3.0f);
                label(StyledText{std::string(region_name(loc.region)), bold_font(9.5f), accent_color()});
                last_region = loc.region;
            }
            // The id is the location's index in the list, not its place in the shown order, so
            // sorting does not hand one row's id to another.
            ImGui::PushID(static_cast<int>(i));
            const ImVec2 row = cursor();
            // A copy: the chip flips it, and the change is recorded by code rather than written to
            // the list mid-loop.
            bool on = is_blocked(sp.blocked, loc.code);
            const Response chip = toggle_chip(on, StyledText{loc.desc, font_of(Family::Proportional, 11.0f), {}});
            // At most one switch on and one off is kept per frame; a later change of the same
            // direction replaces an earlier one.
            if (chip.changed) (on ? toggled_on : toggled_off) = loc.code;
            ImGui::SameLine();
            const Rect chip_rect = chip.rect;
            ImDrawList* rdl = ImGui::GetWindowDrawList();
            const float rcy = (chip_rect.min.y + chip_rect.max.y) * 0.5f;
            const ImVec2 cs = text_size(nf, loc.code);
            paint_text(rdl, nf, ImVec2(chip_rect.max.x + 8.0f, rcy - cs.y * 0.5f), col::kHint, loc.code);
            RightToLeft right(row.x + avail, rcy, kSpacing);
            const std::string pt = ping_text(page.ping_table(), loc.code);
            // Only a measured ping, one whose text ends in " ms", is drawn in bold.
            const bool measured = pt.ends_with(" ms");
            const FontRef pf = measured ? bold_font(10.5f) : nf;
            const ImVec2 ps = text_size(pf, pt);
            const Rect pr = right.take(ps);
            paint_text(rdl, pf, pr.min, ping_color(page.ping_table(), loc.code), pt);
            // The badge follows the firewall's installed rules, not the selection, so it shows
            // what is blocked right now.
            if (installed && installed->count(loc.code)) {
                const Rect br = right.take(ImVec2(badge_width("BLOCKED"), ps.y));
                at(br);
                badge("BLOCKED", kRed);
            }
            // Moves below the chip and adds a small gap, whatever height the drawn text took.
            ImGui::SetCursorScreenPos(ImVec2(row.x, chip_rect.max.y));
            ImGui::Dummy(ImVec2(avail, 2.0f));
            ImGui::PopID();
        }
        // Applied after the loop, so every row drawn this frame read the same blocked list.
        if (toggled_on) append_missing(sp.blocked, {*toggled_on});
        if (toggled_off) remove_code(sp.blocked, *toggled_off);
    });

    // Run after the card has drawn, so the list being reloaded is not changed while its rows are
    // drawn.
    if (reload) page.reload();
    if (ping_again) page.ping_again();
}

}  // namespace qm
