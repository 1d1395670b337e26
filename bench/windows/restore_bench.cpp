// Under Wine or on Windows: a restore over an account that holds the same files, beside a plain
// CopyFileW loop of those files, for 100, 1,000, 3,000 and 10,000 files of 4 KB in one folder.
// The counters `vs_copy_over` and `vs_copy_new` are the restore's time over the loop's (the
// median of three runs) copying over the account's files and into an empty folder. The restore
// is the user's: its safety snapshot of the account is part of it.
//   wine quellmark_restore_bench.exe [--benchmark_filter=...]
#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fs.hpp"
#include "snapshots/backup.hpp"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

const qm::GameDef kGame{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "qm-bench-absent.exe"};
const qm::ProcessProbe kGameClosed = [](std::string_view) { return false; };

struct BenchTree {
    fs::path root = fs::temp_directory_path() / ("qm-restore-bench-" + std::to_string(GetCurrentProcessId()));
    fs::path steam = root / "steam";
    fs::path from = qm::app_userdata_dir(steam, 2, 730) / "local" / "cfg";
    fs::path to = qm::app_userdata_dir(steam, 3, 730) / "local" / "cfg";
    std::vector<std::wstring> names;

    explicit BenchTree(int64_t files) {
        fs::remove_all(root);
        fs::create_directories(from);
        fs::create_directories(to);
        _wputenv_s(L"APPDATA", (root / "appdata").c_str());
        std::string content(4096, 'x');
        for (int64_t i = 0; i < files; ++i) {
            content[0] = static_cast<char>('a' + i % 26);
            names.push_back(L"file" + std::to_wstring(i) + L".cfg");
            if (!qm::write_file_atomic(from / names.back(), content)) std::abort();
            if (!CopyFileW((from / names.back()).c_str(), (to / names.back()).c_str(), TRUE)) std::abort();
        }
    }
    ~BenchTree() { fs::remove_all(root); }

    // The loop over every file into `dest`, the median of three runs.
    double copy_seconds(const fs::path& dest, bool fresh) {
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            if (fresh) fs::create_directories(dest);
            auto t0 = std::chrono::steady_clock::now();
            for (const auto& n : names)
                if (!CopyFileW((from / n).c_str(), (dest / n).c_str(), FALSE)) std::abort();
            runs.push_back(Seconds(std::chrono::steady_clock::now() - t0).count());
            if (fresh) fs::remove_all(dest);
        }
        std::sort(runs.begin(), runs.end());
        return runs[1];
    }
};

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
}

void BM_RestoreOverAnAccount(benchmark::State& state) {
    BenchTree t(state.range(0));
    auto snap = qm::create_snapshot(t.steam, kGame, {"login", "Persona", 2}, "bench", false);
    if (!snap) std::abort();
    const double over = t.copy_seconds(t.to, false);
    const double fresh = t.copy_seconds(t.root / "copy", true);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = qm::restore_snapshot(t.steam, kGame, *snap, {"other", "Other", 3}, kGameClosed);
        const double took = Seconds(std::chrono::steady_clock::now() - t0).count();
        if (!r) state.SkipWithError(r.error().display().c_str());
        state.SetIterationTime(took);
        total += took;
        // The safety snapshots go between runs: their pruning is not the restore's work.
        for (const auto& e : qm::list_snapshots("cs2"))
            if (e.meta.automatic) fs::remove_all(e.path);
    }
    const double restore = total / static_cast<double>(state.iterations());
    state.counters["copy_over_ms"] = over * 1000;
    state.counters["copy_new_ms"] = fresh * 1000;
    state.counters["vs_copy_over"] = restore / over;
    state.counters["vs_copy_new"] = restore / fresh;
}
BENCHMARK(BM_RestoreOverAnAccount)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
