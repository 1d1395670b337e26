#include "ui/app.hpp"

#include <imgui.h>

namespace qm {

namespace {

// The window until the application shell exists: an empty dark page.
class PlainApp final : public AppBase {
public:
    explicit PlainApp(bool minimized) : minimize_once_(minimized) {}
    void run_frame(FrameContext& frame) override {
        if (minimize_once_) {
            minimize_once_ = false;
            frame.minimize();
        }
        frame.request_repaint_after(std::chrono::milliseconds(500));
    }

private:
    bool minimize_once_;
};

}  // namespace

std::unique_ptr<AppBase> create_app(CreationContext&, bool start_minimized) {
    return std::make_unique<PlainApp>(start_minimized);
}

}  // namespace qm
