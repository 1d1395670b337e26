// A snapshot of a cfg folder of 300 and 10,000 files of 4 KB, against `cp -r` and
// std::filesystem::copy of the same folder, all on the same disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "snapshots/backup.hpp"
#include "core/fs.hpp"
#include "../tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct BenchTree {
    qm::test::TempDir root;
    fs::path steam = root / "steam";
    fs::path cfg = qm::app_userdata_dir(steam, 2, 730) / "local" / "cfg";
    explicit BenchTree(int64_t files) {
        fs::create_directories(cfg);
        std::string content(4096, 'x');
        for (int64_t i = 0; i < files; ++i) {
            content[0] = static_cast<char>('a' + i % 26);
            if (!qm::write_file_atomic(cfg / ("file" + std::to_string(i) + ".cfg"), content)) std::abort();
        }
        setenv("APPDATA", (root / "appdata").c_str(), 1);
    }
};

// Few iterations for the large folder: one run writes 40 MB.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
}

void BM_CreateSnapshot(benchmark::State& state) {
    BenchTree t(state.range(0));
    qm::GameDef game{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "cs2.exe"};
    qm::SteamAccount account{"login", "Persona", 2};
    for (auto _ : state) {
        auto r = qm::create_snapshot(t.steam, game, account, "bench", false);
        if (!r) state.SkipWithError(r.error().display().c_str());
        state.PauseTiming();
        if (r) fs::remove_all(r->path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateSnapshot)->Apply(sizes);

void BM_PlainRecursiveCopy(benchmark::State& state) {
    BenchTree t(state.range(0));
    fs::path dest = t.root / "copy";
    for (auto _ : state) {
        fs::copy(t.cfg, dest, fs::copy_options::recursive);
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainRecursiveCopy)->Apply(sizes);

// The system's cp, started as a process each time as a user would.
void BM_CpR(benchmark::State& state) {
    BenchTree t(state.range(0));
    fs::path dest = t.root / "copy";
    const std::string cmd = fmt::format("cp -r '{}' '{}'", t.cfg.string(), dest.string());
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CpR)->Apply(sizes);

}  // namespace
