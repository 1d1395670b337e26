/*
 * Helpers that drive frames and inspect what a single frame drew. drawn_items records one frame's
 * controls, and focused and tab_to match their ids against ImGui's navigation id.
 */
#include "ui/app_fixture.hpp"

#include "support/wait.hpp"

namespace qm::test {

bool AppFixture::frames_until(const std::function<bool()>& done) {
    return wait_until(done, [this] { frame(); });
}

void AppFixture::press(std::initializer_list<Key> keys) {
    std::vector<InputEvent> events;
    for (Key k : keys) events.push_back(key(k));
    frame(events);
    frame();
}

std::vector<ui::DrawnItem> AppFixture::drawn_items() {
    std::vector<ui::DrawnItem> items;
    ui::record_items(&items);
    frame();
    ui::record_items(nullptr);
    return items;
}

ui::Rect AppFixture::drawn_rect(std::string_view label) {
    for (const ui::DrawnItem& i : drawn_items())
        if (i.label == label) return i.rect;
    ADD_FAILURE() << "no control " << label;
    return {};
}

std::string AppFixture::focused() {
    const std::vector<ui::DrawnItem> items = drawn_items();
    const ImGuiContext& g = *runner->context();
    // A focus that ImGui keeps but does not highlight counts as none.
    if (g.NavDisableHighlight) return "";
    for (const ui::DrawnItem& i : items)
        if (i.id == g.NavId) return i.label;
    return "";
}

bool AppFixture::tab_to(std::string_view label, int nth) {
    const std::vector<ui::DrawnItem> items = drawn_items();
    ImGuiID want = 0;
    // nth counts down over matching labels only, so nth 1 picks the second.
    for (const ui::DrawnItem& i : items)
        if (i.label == label && nth-- == 0) {
            want = i.id;
            break;
        }
    if (want == 0) return false;
    const ImGuiContext& g = *runner->context();
    // Checked before each press, so an item that is already focused costs no press; 200 presses
    // bound the search for a label that Tab never reaches.
    for (int i = 0; i < 200; ++i) {
        if (g.NavId == want && !g.NavDisableHighlight) return true;
        press({Key::Tab});
    }
    return false;
}

}  // namespace qm::test
