// A whole headless frame of the Binds tab with every cap bound (each bound cap runs the
// category, multi-input and preview rules every frame), against the same tab empty.
#include <benchmark/benchmark.h>

#include "binds/binds.hpp"
#include "binds/key_layout.hpp"
#include "ui/runner/headless.hpp"
#include "ui/app.hpp"
#include "bench_app.hpp"

namespace {

void BM_BindsTabFrame(benchmark::State& state) {
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::App& app = qm::bench::create_app(runner);
    app.tab = qm::Tab::Binds;
    if (state.range(0)) {
        size_t i = 0;
        auto bind_all = [&](const std::vector<qm::KeyCap>& caps) {
            for (const qm::KeyCap& c : caps) {
                const qm::BindAction& a = qm::kBindActions[i++ % qm::kBindActions.size()];
                // Every third key runs a chain, so the alias and multi-input rules have work.
                std::string cmd(a.command);
                if (i % 3 == 0) cmd += "; buy ak47; +jump";
                qm::set_bind(app.binds_page.current.edit(), c.key, cmd);
            }
        };
        bind_all(qm::build_keyboard_layout());
        bind_all(qm::build_mouse_layout());
        app.binds_page.mark_saved(app.binds_page.current);
        app.binds_page.selected_key = "SPACE";
    }
    runner.run_frames(3);
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_BindsTabFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
