// Loading and saving a settings file with 200 library entries and 100 scripts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "settings/config.hpp"
#include "core/fs.hpp"
#include "../tests/support/temp_dir.hpp"

namespace {

// Starts from the default settings and appends 200 library entries and 100 scripts. Scripts cycle
// through the templates and get their index added to the name so that no two match. Every third
// script gets a key from F1 to F12: i=0 gives F1, i=3 gives F4, i=12 gives F1 again.
qm::Config big_config() {
    qm::Config c = qm::default_config();
    for (int i = 0; i < 200; ++i)
        c.cs2.crosshair_library.push_back(
            {fmt::format("Crosshair number {}", i), fmt::format("CSGO-ABCDE-FGHIJ-KLMNO-PQRST-{:05d}", i)});
    // Clearing first leaves exactly 100 scripts, which the load benchmark checks for.
    c.cs2.scripts.clear();
    std::vector<qm::Script> templates = qm::build_script_templates();
    for (int i = 0; i < 100; ++i) {
        qm::Script s = templates[i % templates.size()];
        s.name = fmt::format("{} {}", s.name, i);
        if (i % 3 == 0) s.key = fmt::format("F{}", i % 12 + 1);
        c.cs2.scripts.push_back(std::move(s));
    }
    return c;
}

void BM_load_config(benchmark::State& state) {
    qm::test::TempDir dir;
    std::filesystem::path p = dir / "config.toml";
    // The file is written once, before the loop, so only reading is timed; the `bytes` counter
    // records how large that file came out.
    if (!qm::save_config_to(p, big_config())) state.SkipWithError("save failed");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(p));
    for (auto _ : state) {
        std::string notice;
        qm::Config c = qm::load_config_from(p, &notice);
        // A notice, or a script count other than 100, marks the run as failed instead of timing a
        // load that came back short.
        if (c.cs2.scripts.size() != 100 || !notice.empty()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_load_config)->Unit(benchmark::kMicrosecond);

void BM_save_config(benchmark::State& state) {
    qm::test::TempDir dir;
    std::filesystem::path p = dir / "config.toml";
    qm::Config c = big_config();
    for (auto _ : state) {
        // Each iteration saves the same settings to the same path again.
        qm::Status s = qm::save_config_to(p, c);
        if (!s) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_save_config)->Unit(benchmark::kMicrosecond);

// The text alone, without the file system.
void BM_parse_config(benchmark::State& state) {
    // The text is made once, outside the loop; the dereference assumes that making it succeeded.
    std::string text = *qm::config_to_toml(big_config());
    for (auto _ : state) benchmark::DoNotOptimize(qm::parse_config(text));
}
BENCHMARK(BM_parse_config)->Unit(benchmark::kMicrosecond);

void BM_config_to_toml(benchmark::State& state) {
    qm::Config c = big_config();
    for (auto _ : state) benchmark::DoNotOptimize(qm::config_to_toml(c));
}
BENCHMARK(BM_config_to_toml)->Unit(benchmark::kMicrosecond);

}  // namespace
