// A snapshot of a cfg folder of 300 files of 4 KB, against a plain recursive copy of the
// same folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "snapshots/backup.hpp"
#include "core/fs.hpp"
#include "../tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct BenchTree {
    qm::test::TempDir root;
    fs::path steam = root / "steam";
    fs::path cfg = qm::app_userdata_dir(steam, 2, 730) / "local" / "cfg";
    BenchTree() {
        fs::create_directories(cfg);
        std::string content(4096, 'x');
        for (int i = 0; i < 300; ++i) {
            content[0] = static_cast<char>('a' + i % 26);
            if (!qm::write_file_atomic(cfg / ("file" + std::to_string(i) + ".cfg"), content)) std::abort();
        }
        setenv("APPDATA", (root / "appdata").c_str(), 1);
    }
};

void BM_CreateSnapshot(benchmark::State& state) {
    BenchTree t;
    qm::GameDef game{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "cs2.exe"};
    qm::SteamAccount account{"login", "Persona", 2};
    for (auto _ : state) {
        auto r = qm::create_snapshot(t.steam, game, account, "bench", false);
        if (!r) state.SkipWithError(r.error().display().c_str());
        state.PauseTiming();
        if (r) fs::remove_all(r->path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_CreateSnapshot)->Unit(benchmark::kMillisecond);

void BM_PlainRecursiveCopy(benchmark::State& state) {
    BenchTree t;
    fs::path dest = t.root / "copy";
    for (auto _ : state) {
        fs::copy(t.cfg, dest, fs::copy_options::recursive);
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_PlainRecursiveCopy)->Unit(benchmark::kMillisecond);

}  // namespace
