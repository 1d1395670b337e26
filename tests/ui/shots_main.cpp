// Screenshot tool for the smoke test: opens the real window with the real App, shows each
// tab in turn for a few frames and saves what was drawn as shot-tab-<n>.png in the current
// folder. It changes nothing but the App's tab, which is not stored.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <GLFW/glfw3.h>
#include <stb_image_write.h>

#include "entry.hpp"
#include "platform/console.hpp"
#include "ui/runner/runner.hpp"
#include "ui/app.hpp"

namespace {

constexpr int kFramesPerTab = 8;

struct Progress {
    qm::App* app = nullptr;
    int tab = 0;
    int frames = 0;
    bool failed = false;
};

// Drives the real App: the tab comes from the tool; frames follow each other at once.
class ShotsApp final : public qm::AppBase {
public:
    ShotsApp(std::unique_ptr<qm::App> app, Progress& p) : app_(std::move(app)), p_(p) { p_.app = app_.get(); }
    void run_frame(qm::FrameContext& frame) override {
        if (p_.tab >= qm::kTabCount) {
            frame.close();
            return;
        }
        app_->tab = static_cast<qm::Tab>(p_.tab);
        app_->run_frame(frame);
        ++p_.frames;
        frame.request_repaint_after(std::chrono::milliseconds(0));
    }
    bool update_fonts(float scale) override { return app_->update_fonts(scale); }

private:
    std::unique_ptr<qm::App> app_;
    Progress& p_;
};

using ReadPixels = void (*)(int, int, int, int, unsigned int, unsigned int, void*);

bool save_shot(int tab, int w, int h) {
    auto read_pixels = reinterpret_cast<ReadPixels>(glfwGetProcAddress("glReadPixels"));
    if (!read_pixels) return false;
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    read_pixels(0, 0, w, h, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, px.data());
    // OpenGL's rows run bottom-up.
    std::vector<unsigned char> flipped(px.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) std::copy_n(&px[(h - 1 - y) * row], row, &flipped[y * row]);
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    std::string name = "shot-tab-" + std::to_string(tab) + ".png";
    if (!stbi_write_png(name.c_str(), w, h, 4, flipped.data(), static_cast<int>(row))) return false;
    qm::write_stdout(name + "\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Progress progress;
    qm::WindowOptions opts = qm::main_window_options();
    opts.draw_unchanged_frames = true;
    opts.after_draw = [&progress](int w, int h) {
        if (progress.tab >= qm::kTabCount || progress.frames < kFramesPerTab) return;
        if (!save_shot(progress.tab, w, h)) progress.failed = true;
        ++progress.tab;
        progress.frames = 0;
    };
    const std::vector<std::string> args = qm::command_line_args(argc, argv);
    qm::Status s = qm::run_native(opts, [&](qm::CreationContext& cc) -> std::unique_ptr<qm::AppBase> {
        // The shots never reach the network: no automatic update check, and no clients.
        qm::AppSeams seams = qm::AppSeams::system(cc, args);
        seams.update_env.reset();
        seams.http_client = nullptr;
        seams.servers.reset();
        seams.load_config = [] {
            qm::LoadedConfig loaded = qm::load_config();
            if (!loaded.notice.empty()) qm::write_stderr(loaded.notice);
            qm::Config c = std::move(loaded.config);
            c.online.auto_check_updates = false;
            return c;
        };
        auto app = qm::create_app(cc, false, std::move(seams));
        // The tabs are what is shot: work offline whatever login is saved.
        app->login_state = qm::LoginState{qm::LoginState::Kind::Offline, std::nullopt};
        return std::make_unique<ShotsApp>(std::move(app), progress);
    });
    qm::flush_output();
    if (!s) {
        qm::write_stderr("Error: " + s.error().display() + "\n");
        return 1;
    }
    return progress.failed || progress.tab < qm::kTabCount ? 1 : 0;
}
