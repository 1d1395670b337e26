// One whole frame of the App with the game probe due in every frame (the clock moves 2.1 s
// per frame and the real process listing answers), against the same frame with the probe
// never due.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/system.hpp"
#include "ui/runner/headless.hpp"
#include "ui/app.hpp"
#include "bench_app.hpp"

namespace {

void BM_FrameGameProbe(benchmark::State& state) {
    const bool probe = state.range(0) != 0;
    qm::AppSeams seams = qm::bench::app_seams();
    if (probe) {
        auto t = std::make_shared<qm::Instant>(qm::Clock::now());
        seams.now = [t] { return *t += std::chrono::milliseconds(2100); };
        seams.is_process_running = [](std::string_view exe) { return qm::is_process_running(exe); };
    }
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::App& app =
        runner.create([&](qm::CreationContext& cc) { return qm::create_app(cc, false, std::move(seams)); });
    app.login_state = qm::LoginState{qm::LoginState::Kind::Offline, std::nullopt};
    runner.run_frames(3);
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_FrameGameProbe)->ArgName("probe")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
