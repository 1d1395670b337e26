// The release road's program: the whole App with the system's own seams (settings, HTTP,
// the executable's path, the start of the next version), run headless, and a scripted user
// who takes the update the App offers, clicking where a user clicks. What the user would see
// goes line by line to road-report.txt beside the executable, so that the test command can
// follow it across the restart into the new version. The text modes run as in the program.
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/fs.hpp"
#include "entry.hpp"
#include "platform/console.hpp"
#include "ui/app.hpp"
#include "ui/ui_harness.hpp"
#include "update/update.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Written beside the executable by the new version's start before it takes the settings folder,
// removed once it holds it.
constexpr const char* kRestartedMark = "road-restarted";

class Road {
public:
    Road(std::filesystem::path exe, std::vector<std::string> args) : exe_(std::move(exe)), args_(std::move(args)) {}

    int run() {
        spawn_old_exe_cleanup();
        const bool restarted = std::any_of(args_.begin(), args_.end(), [](const std::string& a) { return a.starts_with("--updated-from="); });
        // The version before holds the settings folder until this start is on its way, so the
        // hand-over is always tried while the old copy still runs.
        if (restarted) std::ofstream(exe_.parent_path() / kRestartedMark).put('1');
        if (std::optional<int> end = hold_settings_folder(args_)) return fail(fmt::format("the start ended at once ({})", *end));
        // Held: the version before has ended.
        if (restarted) (void)remove_file(exe_.parent_path() / kRestartedMark);
        HeadlessRunner runner(1060.0f, 720.0f);
        runner_ = &runner;
        app_ = &runner.create([this](CreationContext& cc) { return create_app(cc, false, AppSeams::system(cc, args_)); });
        app_->login_state = LoginState{LoginState::Kind::Offline, std::nullopt};
        app_->tab = Tab::Misc;
        return restarted ? after_update() : take_update();
    }

private:
    // The new version's first start: its notice, then the old executable must go.
    int after_update() {
        runner_->run();
        report("toast: " + (app_->toast ? app_->toast->text : std::string("none")));
        const bool gone = until([&] { return !path_exists(old_exe_path(exe_)); }, 30s);
        report(gone ? "old: removed" : "old: still there");
        return gone ? 0 : 1;
    }

    int take_update() {
        UpdatePage& page = app_->update_page;
        if (!until([&] { return !page.checking() && page.status().has_value(); }, 60s)) {
            report("check: no answer");
            return 1;
        }
        report("check: " + *page.status());
        if (!page.available()) return 0;

        // The Misc tab's Updates card: "Check now", and "Update now" beside it.
        std::vector<ui::Rect> buttons = content_buttons();
        const ui::Rect* update_now = nullptr;
        for (const ui::Rect& b : buttons)
            if (!buttons.empty() && b.min.y == buttons[0].min.y && b.min.x > buttons[0].min.x) update_now = &b;
        if (!update_now) return fail("no \"Update now\" button");
        click(update_now->center());
        std::vector<ui::Rect> dialog;
        if (!until([&] { return (dialog = confirm_buttons()).size() == 2; }, 30s)) return fail("no confirmation");
        click(dialog[0].center());  // "Update & restart"

        const int closes = runner_->frame.close_requests;
        if (!until([&] { return runner_->frame.close_requests > closes || (!page.installing() && app_->toast); }, 120s))
            return fail("the install never ended");
        if (runner_->frame.close_requests > closes) {
            report("installed: restarting");
            const std::filesystem::path mark = exe_.parent_path() / kRestartedMark;
            if (!until([&] { return path_exists(mark); }, 120s)) return fail("the new version did not start");
            return 0;
        }
        report("toast: " + app_->toast->text);
        return 0;
    }

    std::vector<ui::Rect> content_buttons() {
        ImGuiWindow* w = test::active_window_named(runner_->context(), "/content_");
        return w ? test::flat_button_rects(w->DrawList) : std::vector<ui::Rect>{};
    }
    std::vector<ui::Rect> confirm_buttons() {
        ImGuiWindow* w = test::active_window_named(runner_->context(), "confirm");
        return w ? test::flat_button_rects(w->DrawList) : std::vector<ui::Rect>{};
    }

    void click(ImVec2 p) {
        runner_->mouse_move(p.x, p.y);
        runner_->run();
        runner_->mouse_button(true);
        runner_->run();
        runner_->mouse_button(false);
        runner_->run();
    }

    // Frames at a modest pace until `done` holds; false after `limit`.
    bool until(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            runner_->run();
            if (done()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    int fail(const std::string& why) {
        report("failed: " + why);
        return 1;
    }

    void report(const std::string& line) {
        std::ofstream out(exe_.parent_path() / "road-report.txt", std::ios::app | std::ios::binary);
        out << line << '\n';
    }

    std::filesystem::path exe_;
    std::vector<std::string> args_;
    HeadlessRunner* runner_ = nullptr;
    App* app_ = nullptr;
};

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    const std::vector<std::string> args = qm::command_line_args(argc, argv);
    int code = 1;
    if (qm::select_mode(args).mode != qm::Mode::Window) {
        code = qm::run_main(args);
    } else if (auto exe = qm::current_exe_path()) {
        code = qm::Road(*exe, args).run();
    }
    // Job threads are never joined; end without running static destructors under them.
    qm::flush_output();
    std::_Exit(code);
}
