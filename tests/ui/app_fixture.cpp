#include "ui/app_fixture.hpp"

#include <algorithm>
#include <thread>

#include "ui/color.hpp"

namespace qm::test {

bool AppFixture::frames_until(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<ui::Rect> flat_button_rects(const ImDrawList* dl) {
    struct Look {
        ImU32 top, bottom;
    };
    const Look looks[] = {{ui::rgb(0x242424), ui::rgb(0x1a1a1a)},
                          {ui::rgb(0x2d2d2d), ui::rgb(0x202020)},
                          {ui::rgb(0x191919), ui::rgb(0x232323)}};
    std::vector<ui::Rect> out;
    const ImDrawVert* v = dl->VtxBuffer.Data;
    for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i) {
        for (const Look& l : looks) {
            if (v[i].col != l.top || v[i + 1].col != l.top || v[i + 2].col != l.bottom || v[i + 3].col != l.bottom) continue;
            ui::Rect r{v[i].pos, v[i + 2].pos};
            if (r.height() != 22.0f) continue;
            out.push_back(r);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.min.y < b.min.y; });
    return out;
}

}  // namespace qm::test
