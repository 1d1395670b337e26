// Creating and restoring a snapshot of a cfg folder of 300, 3,000 and 10,000 files of 4 KB,
// each beside `cp -r` of the same folder on the same disk: the counter `vs_cp_r` is the
// operation's time over cp's (the median of five runs of cp, started as a user would). A
// restore onto an account that holds the files is compared with `cp -rT` over such a copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "snapshots/backup.hpp"
#include "../tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

const qm::GameDef kGame{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "qm-bench-absent.exe"};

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

    // `cp -r` of the cfg folder, the median of five runs: into a new folder, or with `-T` over
    // a copy of the same files (as a restore onto an account that holds them).
    double cp_seconds(bool over_existing) {
        const fs::path dest = root / "copy";
        if (over_existing) fs::copy(cfg, dest, fs::copy_options::recursive);
        const std::string cmd = fmt::format("cp -r{} '{}' '{}'", over_existing ? "T" : "", cfg.string(), dest.string());
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            if (std::system(cmd.c_str()) != 0) std::abort();
            runs.push_back(Seconds(std::chrono::steady_clock::now() - t0).count());
            if (!over_existing) fs::remove_all(dest);
        }
        fs::remove_all(dest);
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }
};

// Few iterations for the large folders: one run of 10,000 files writes 40 MB.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(300)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
}

// Runs `op` once per iteration, timed by hand so that `tidy` (between runs) stays out.
template <class Op, class Tidy>
void timed(benchmark::State& state, BenchTree& t, bool over_existing, Op op, Tidy tidy) {
    const double cp = t.cp_seconds(over_existing);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        op();
        double took = Seconds(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(took);
        total += took;
        tidy();
    }
    state.counters["vs_cp_r"] = total / static_cast<double>(state.iterations()) / cp;
    state.counters["cp_r_ms"] = cp * 1000;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CreateSnapshot(benchmark::State& state) {
    BenchTree t(state.range(0));
    qm::SteamAccount account{"login", "Persona", 2};
    std::optional<fs::path> made;
    timed(
        state, t, false,
        [&] {
            auto r = qm::create_snapshot(t.steam, kGame, account, "bench", false);
            if (!r) state.SkipWithError(r.error().display().c_str());
            if (r) made = r->path;
        },
        [&] {
            if (made) fs::remove_all(*made);
        });
}
BENCHMARK(BM_CreateSnapshot)->Apply(sizes);

// A restore onto an account that holds the same files: the safety snapshot of the account is
// part of it, as for a user.
// The game is never running for a benchmark.
const qm::ProcessProbe kGameClosed = [](std::string_view) { return false; };

void BM_RestoreSnapshot(benchmark::State& state) {
    BenchTree t(state.range(0));
    auto snap = qm::create_snapshot(t.steam, kGame, {"login", "Persona", 2}, "bench", false);
    if (!snap) std::abort();
    qm::SteamAccount target{"other", "Other", 3};
    fs::create_directories(qm::app_userdata_dir(t.steam, 3, 730));
    fs::copy(t.cfg.parent_path().parent_path(), qm::app_userdata_dir(t.steam, 3, 730), fs::copy_options::recursive);
    timed(
        state, t, true,
        [&] {
            auto r = qm::restore_snapshot(t.steam, kGame, *snap, target, kGameClosed);
            if (!r) state.SkipWithError(r.error().display().c_str());
        },
        [&] {
            for (const auto& e : qm::list_snapshots("cs2"))
                if (e.meta.automatic) fs::remove_all(e.path);
        });
}
BENCHMARK(BM_RestoreSnapshot)->Apply(sizes);

// A restore onto a fresh account: the copy alone, without a safety snapshot.
void BM_RestoreSnapshotFresh(benchmark::State& state) {
    BenchTree t(state.range(0));
    auto snap = qm::create_snapshot(t.steam, kGame, {"login", "Persona", 2}, "bench", false);
    if (!snap) std::abort();
    qm::SteamAccount target{"other", "Other", 3};
    timed(
        state, t, false,
        [&] {
            auto r = qm::restore_snapshot(t.steam, kGame, *snap, target, kGameClosed);
            if (!r) state.SkipWithError(r.error().display().c_str());
        },
        [&] { fs::remove_all(qm::app_userdata_dir(t.steam, 3, 730)); });
}
BENCHMARK(BM_RestoreSnapshotFresh)->Apply(sizes);

}  // namespace
