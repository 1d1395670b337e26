#include "ui/reports.hpp"

#include <imgui_internal.h>

#include <chrono>
#include <cmath>

#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/widgets.hpp"
#include "watcher/watcher.hpp"

namespace qm {

using namespace ui;

void toast_ok(App& app, std::string text) {
    log_activity_str(app.watcher_shared, text);
    app.toast = Toast{std::move(text), true, app.now()};
}

void toast_error(App& app, std::string text) {
    log_error(app, text);
    app.toast = Toast{std::move(text), false, app.now()};
}

void log_error(App& app, std::string text) { log_activity(app.watcher_shared, "ERROR " + text); }

void toast_result(App& app, Result<std::string> result) {
    if (result)
        toast_ok(app, std::move(result).value());
    else
        toast_error(app, result.error().display());
}

void ask_confirm(App& app, std::string_view title, std::string message, std::string_view button,
                 std::function<void(App&)> action) {
    app.pending_confirm = PendingConfirm{std::string(title), std::move(message), std::string(button), std::move(action)};
}

namespace {

constexpr const char* kConfirmId = "confirm";
constexpr float kConfirmWidth = 420.0f, kConfirmPadding = 16.0f;
constexpr float kConfirmButtonHeight = 22.0f;

// The dialog's size as its body lays it out below, known before the first frame that shows it.
ImVec2 confirm_size(const PendingConfirm& pc) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float title = text_size(bold_font(12.5f), pc.title, kConfirmWidth).y;
    float message = 0.0f;
    {
        ScopedFont f(body_text());
        // As label() wraps it.
        message = text_size(FontRef{ImGui::GetFont(), ImGui::GetFontSize()}, pc.message, kConfirmWidth).y;
    }
    // Each line of the layout starts on a whole point.
    const float body = std::floor(title + spacing) + 4.0f + std::floor(message + spacing) + 10.0f + kConfirmButtonHeight;
    return ImVec2(kConfirmWidth + 2.0f * kConfirmPadding, body + 2.0f * kConfirmPadding);
}

// Drops the dialog from the toolkit's popup stack when its request went away elsewhere.
void close_stale_confirm() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = ImGui::GetID(kConfirmId);
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
        if (g.OpenPopupStack[i].PopupId == id) {
            ImGui::ClosePopupToLevel(i, false);
            return;
        }
    }
}

}  // namespace

void show_toast(App& app, const Rect& area) {
    if (!app.toast) return;
    // A clock that reads earlier than the toast counts as no time passed.
    const Clock::duration life = app.toast->ok ? kSuccessToastLife : kErrorToastLife;
    if (app.now() - app.toast->shown_at > life) {
        app.toast.reset();
        return;
    }
    const ImU32 color = app.toast->ok ? accent_color() : col::kError;
    const FontRef f = font_of(Family::Proportional, 11.0f);
    const float wrap = std::max(1.0f, area.width() - 60.0f);
    const std::string& text = app.toast->text;
    const ImVec2 ts = text_size(f, text, wrap);
    const ImVec2 size(ts.x + 24.0f, ts.y + 14.0f);
    const Rect box{ImVec2(area.max.x - size.x - 12.0f, area.max.y - size.y - 12.0f),
                   ImVec2(area.max.x - 12.0f, area.max.y - 12.0f)};

    // Its own window, so that it lies over the page (a child window) and takes the pointer
    // there; the confirm dialog still covers it.
    // Whole pixels around the box and its outer outline, so that nothing of it is clipped.
    const ImVec2 wmin(std::floor(box.min.x) - 2.0f, std::floor(box.min.y) - 2.0f);
    const ImVec2 wmax(std::ceil(box.max.x) + 2.0f, std::ceil(box.max.y) + 2.0f);
    ImGui::SetNextWindowPos(wmin);
    ImGui::SetNextWindowSize(ImVec2(wmax.x - wmin.x, wmax.y - wmin.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin("##toast", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
    name_next_item("toast");
    const Response r = interact(box, ImGui::GetID("toast"), Sense::Click);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(box.min, box.max, rgb(0x141414));
    dl->AddRectFilled(box.min, ImVec2(box.min.x + 3.0f, box.max.y), color);
    stroke_outside(dl, box, col::kBlack);
    stroke_inside(dl, box, col::kCardStroke);
    paint_text(dl, f, ImVec2(box.min.x + 14.0f, box.min.y + 7.0f), col::kHovered, text, wrap);
    ImGui::End();
    if (r.clicked) app.toast.reset();
}

void show_confirm_modal(App& app) {
    if (!app.pending_confirm) {
        close_stale_confirm();
        return;
    }
    enum class Answer { None, Confirm, Cancel };
    Answer answer = Answer::None;

    if (!ImGui::IsPopupOpen(kConfirmId)) ImGui::OpenPopup(kConfirmId);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(confirm_size(*app.pending_confirm));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, rgb(0x171717));
    ImGui::PushStyleColor(ImGuiCol_Border, rgb(0x3c3c3c));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kConfirmPadding, kConfirmPadding));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    const bool open = ImGui::BeginPopupModal(kConfirmId, nullptr,
                                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                                 ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (open) {
        const PendingConfirm& pc = *app.pending_confirm;
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const bool appearing = window->Appearing;
        // The toolkit hides a pop-up for its first frame to measure it; this one has its size.
        if (appearing) {
            window->HiddenFramesCannotSkipItems = 0;
            window->Hidden = false;
        }
        {
            // Its own id scope: the buttons keep their ids whatever the page drew before.
            IdScope scope("confirm-body");
            Area body(420.0f);
            fix_width(420.0f);
            label(StyledText{pc.title, bold_font(12.5f), accent_color()});
            add_space(4.0f);
            label(pc.message);
            add_space(10.0f);
            const Response confirm_button = flat_button(pc.button, 120.0f);
            // As in any dialog, the confirm button has the focus: Enter confirms.
            if (appearing) {
                ImGuiContext& g = *ImGui::GetCurrentContext();
                ImGui::SetFocusID(confirm_button.id, window);
                g.NavDisableHighlight = false;
                g.NavInitRequest = false;
                g.NavInitResultId = 0;
            }
            const bool confirm = confirm_button.clicked;
            ImGui::SameLine();
            const bool cancel = flat_button("Cancel", 90.0f).clicked;
            if (confirm) answer = Answer::Confirm;
            if (cancel) answer = Answer::Cancel;
        }
        // Escape, or a press on the dimmed backdrop outside the dialog's frame.
        if (answer == Answer::None) {
            const ImGuiIO& io = ImGui::GetIO();
            const ImGuiWindow* w = ImGui::GetCurrentWindow();
            const bool outside = w->WasActive && io.MouseClicked[0] && !w->Rect().Contains(io.MousePos);
            if (escape_pressed() || outside) answer = Answer::Cancel;
        }
        if (answer != Answer::None) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (answer == Answer::Cancel) {
        app.pending_confirm.reset();
    } else if (answer == Answer::Confirm) {
        // Out of the App first: the action may ask a new question of its own.
        PendingConfirm request = std::move(*app.pending_confirm);
        app.pending_confirm.reset();
        if (request.action) request.action(app);
    }
}

}  // namespace qm
