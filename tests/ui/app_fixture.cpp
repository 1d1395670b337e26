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

std::string AppFixture::focused() {
    std::vector<ui::DrawnItem> items;
    ui::record_items(&items);
    frame();
    ui::record_items(nullptr);
    const ImGuiContext& g = *runner->context();
    if (g.NavDisableHighlight) return "";
    for (const ui::DrawnItem& i : items)
        if (i.id == g.NavId) return i.label;
    return "";
}

bool AppFixture::tab_to(std::string_view label, int nth) {
    std::vector<ui::DrawnItem> items;
    ui::record_items(&items);
    frame();
    ui::record_items(nullptr);
    ImGuiID want = 0;
    for (const ui::DrawnItem& i : items)
        if (i.label == label && nth-- == 0) {
            want = i.id;
            break;
        }
    if (want == 0) return false;
    const ImGuiContext& g = *runner->context();
    for (int i = 0; i < 200; ++i) {
        if (g.NavId == want && !g.NavDisableHighlight) return true;
        press({Key::Tab});
    }
    return false;
}

}  // namespace qm::test
