/*
 * Draws the self-updater's interface from the state held in UpdatePage. Each frame,
 * poll_update_jobs turns the page's news into toasts, error log lines and a request to close the
 * window. The top bar measures its control with update_control_size and draws it with
 * show_update_button; both take their text from update_control_text, so the size and the drawing
 * always agree. Clicking the button or "Update now" calls offer_update, which queues a
 * confirmation whose action starts the install.
 */
#include "ui/pages/update_ui.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

void poll_update_jobs(UpdatePage& page, const UpdateNeeds& needs, PageContext& ctx, FrameContext& frame) {
    // The poll receives the link and the auto-check setting by value and reference. Every report
    // and failure it returns is moved out, so the news is empty once this loop has run.
    UpdateNews news = page.poll(needs.link, needs.auto_check);
    for (Result<std::string>& report : news.reports) ctx.toast_result(std::move(report));
    for (std::string& failure : news.failures) ctx.log_error(std::move(failure));
    if (news.close) frame.close();
}

std::optional<std::string> update_control_text(const UpdatePage& page) {
    if (page.installing()) {
        // The divisor is the manifest's size when one is known and nonzero, and 1 otherwise, so
        // the division always has a nonzero divisor.
        uint64_t d = page.available() && page.available()->size > 0 ? page.available()->size : 1;
        // Integer division rounds down. For example, 3,500,000 of 7,000,000 bytes gives
        // 350,000,000 / 7,000,000 = 50, and 6,999,999 of those bytes gives 99, not 100.
        uint64_t pct = page.downloaded() * 100 / d;
        return fmt::format("\xE2\xAC\x87 Updating\xE2\x80\xA6 {}%", pct);  // U+2B07, U+2026
    }
    if (page.available()) return fmt::format("\xE2\xAC\x86 Update v{}", page.available()->version);  // U+2B06
    return std::nullopt;
}

std::optional<ImVec2> update_control_size(const UpdatePage& page) {
    const std::optional<std::string> text = update_control_text(page);
    if (!text) return std::nullopt;
    const ImVec2 ts = text_size(bold_font(10.5f), *text);
    // While installing, the percentage is painted bare at r.min. The size is therefore the text
    // alone, with no frame padding.
    if (page.installing()) return ts;
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // The button adds FramePadding on each side. This matches show_update_button, which paints the
    // text offset by pad from r.min.
    return ImVec2(ts.x + pad.x * 2.0f, ts.y + pad.y * 2.0f);
}

bool show_update_button(const UpdatePage& page, const Rect& r, FrameContext& frame) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const FontRef f = bold_font(10.5f);
    std::optional<std::string> label_text = update_control_text(page);
    if (!label_text) return false;
    const std::string& text = *label_text;
    if (page.installing()) {
        paint_text(dl, f, r.min, accent_color(), text);
        // The percentage changes without user input, so a repaint is requested every 100 ms to
        // keep it moving.
        frame.request_repaint_after(std::chrono::milliseconds(100));
        return false;
    }
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    name_next_item("update");
    Response resp = interact(r, ImGui::GetID("update-button"), Sense::Click);
    const ImU32 fill = accent_color();
    // When hovered, the accent fill is brightened by a factor of 1.15.
    dl->AddRectFilled(r.min, r.max, resp.hovered ? scale_rgb(fill, 1.15f) : fill);
    paint_text(dl, f, ImVec2(r.min.x + pad.x, r.min.y + pad.y), col::kBlack, text);
    if (resp.hovered) tooltip("A new version is available");
    return resp.clicked;
}

// 1048576 is 2^20 bytes per MiB. For example, 1,572,864 bytes gives "1.5" and 5,242,880 bytes
// gives "5.0".
std::string update_size_mb(uint64_t bytes) {
    // Exact for every size the updater accepts, so fmt's correctly rounded output decides ties.
    return fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0);
}

void offer_update(UpdatePage& page, const UpdateNeeds& needs, PageContext& ctx) {
    if (!page.available()) return;
    // The manifest is copied so that the lambda owns its own release data, whatever the page later
    // makes of available().
    Manifest m = *page.available();
    const std::string notes = m.notes.empty() ? std::string("No release notes.") : m.notes;
    std::string message = fmt::format(
        "{}\n\nQuellmark will download the update ({} MB), verify its signature and restart.", notes,
        update_size_mb(m.size));
    std::string title = fmt::format("Update to v{}?", m.version);
    // The page lives as long as the App that runs the confirmation.
    ctx.ask_confirm(title, std::move(message), "Update & restart",
                    [&page, link = needs.link, m = std::move(m)](PageContext&) { page.start_install(link, m); });
}

void show_updates_card(UpdatePage& page, const UpdateNeeds& needs, PageContext& ctx) {
    // The card's lambda only records the clicks. The check and the confirmation start after
    // titled_card returns, so no state changes during the card's layout.
    bool check = false, install = false;
    titled_card("Updates", [&] {
        fix_width(available_width());
        label(fmt::format("Installed: v{}", kRunningVersion));
        // The check's outcome shows in room that is there from the first frame: as much as the
        // usual failure, a start without internet, takes to be told.
        const StyledText status =
            hint(page.checking() ? std::string("Checking\xE2\x80\xA6") : page.status().value_or(std::string()));
        status_line(status.text, status.font, status.color.value_or(col::kHint), std::nullopt,
                    "Update check failed: couldn't reach the update server: the server name quellmark.app was not "
                    "found - check the address and the internet connection (WinHTTP error 12007)");
        check = flat_button("Check now", 110.0f).clicked;
        // The install button appears only while a release is known and no install is running.
        if (page.available() && !page.installing()) {
            ImGui::SameLine();
            install = flat_button("Update now", 110.0f).clicked;
        }
        toggle_chip(needs.auto_check, "Check for updates on startup");
        label(hint("Updates are signed by Harrowfen and verified before installing."));
    });
    if (check) page.start_check(needs.link, true);
    if (install) offer_update(page, needs, ctx);
}

}  // namespace qm
