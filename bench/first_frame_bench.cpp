// The window's first frame (the App made, one whole frame run) in an empty world and in a
// large one: 10 accounts of 5,000 cfg files each and 500 snapshots. The leftover passes, the
// first game probe and the snapshot list run on jobs from the second frame on; the third case
// runs the passes before the first, as a start-up that walks everything first would.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "bench_app.hpp"
#include "core/fs.hpp"
#include "snapshots/backup.hpp"
#include "../tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// In the large world these give 10 × 5,000 = 50,000 cfg files and 500 snapshots; the empty world
// has one account with one file and no snapshots.
constexpr int kAccounts = 10;
constexpr int kFilesPerAccount = 5000;
constexpr int kSnapshots = 500;

// Both variables point into the temporary root before anything in the world is written, so nothing
// outside it is touched.
struct World {
    qm::test::TempDir root;
    fs::path steam = root / "steam";
    explicit World(bool large) {
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "appdata").c_str(), 1);
        fs::create_directories(steam / "config");
        std::string users = "\"users\"\n{\n";
        const int accounts = large ? kAccounts : 1;
        for (int a = 1; a <= accounts; ++a) {
            // Each loginusers entry is keyed by the constant plus `a`, while its userdata folder
            // uses `a` itself.
            users += fmt::format("\t\"{}\"\n\t{{\n\t\t\"AccountName\"\t\"login{}\"\n\t\t\"PersonaName\"\t\"P{}\"\n\t}}\n",
                                 76561197960265728ull + static_cast<uint64_t>(a), a, a);
            const fs::path cfg = qm::app_userdata_dir(steam, static_cast<uint32_t>(a), 730) / "local" / "cfg";
            fs::create_directories(cfg);
            // Plain writes: the world is set up once, its speed is not measured.
            const int files = large ? kFilesPerAccount : 1;
            for (int i = 0; i < files; ++i) {
                // Files go into subfolders of 500 each: i=1234 lands in d2, and 5,000 files fill
                // d0 to d9.
                const fs::path dir = cfg / fmt::format("d{}", i / 500);
                fs::create_directories(dir);
                std::FILE* f = std::fopen((dir / fmt::format("f{}.cfg", i)).c_str(), "wb");
                std::fputs("bind x y\n", f);
                std::fclose(f);
            }
        }
        users += "}\n";
        if (!qm::write_file_atomic(steam / "config" / "loginusers.vdf", users)) std::abort();
        // The empty world ends here, with no snapshot store.
        if (!large) return;
        const fs::path store = qm::backups_dir("cs2");
        for (int i = 0; i < kSnapshots; ++i) {
            // The index is zero-padded to six digits after a fixed prefix, so the folder names
            // sort in index order.
            const fs::path folder = store / fmt::format("20260101-{:06}-snap{}", i, i);
            fs::create_directories(folder / "files" / "local" / "cfg");
            std::FILE* f = std::fopen((folder / "files" / "local" / "cfg" / "config.cfg").c_str(), "wb");
            std::fputs("x\n", f);
            std::fclose(f);
            qm::SnapshotMeta m{fmt::format("snap {}", i), "cs2", 1, "P1 (login1)", qm::local_now(), 1, false};
            if (!qm::write_snapshot_meta(folder, m)) std::abort();
        }
    }
};

// The timed part of each iteration is the leftover passes (only when passes_first is set), making
// the App, and its first frame. The second frame, the wait for the passes and tearing down the
// runner are all untimed.
void first_frame(benchmark::State& state, bool large, bool passes_first) {
    World world(large);
    // The start-up job's passes end before the next run starts, so no run measures another's.
    auto passes_done = std::make_shared<std::atomic<int>>(0);
    for (auto _ : state) {
        state.PauseTiming();
        passes_done->store(0);
        state.ResumeTiming();
        // Here the real passes run in the timed region, and the seams below only count them.
        if (passes_first) {
            qm::remove_snapshot_leftovers();
            qm::remove_restore_leftovers(world.steam, {qm::default_games().front()});
        }
        {
            qm::HeadlessRunner runner(1060.0f, 720.0f);
            qm::App& app = runner.create([&](qm::CreationContext& cc) {
                qm::AppSeams s = qm::bench::app_seams();
                s.find_steam_dir = [steam = world.steam] { return std::optional<fs::path>(steam); };
                // Both seams increment the counter whether or not they do the work, so the wait
                // below works in both modes.
                s.remove_snapshot_leftovers = [passes_first, passes_done] {
                    if (!passes_first) qm::remove_snapshot_leftovers();
                    ++*passes_done;
                };
                s.remove_restore_leftovers = [passes_first, passes_done](const fs::path& steam, const qm::GameDef& game) {
                    std::vector<std::string> notes;
                    if (!passes_first) notes = qm::remove_restore_leftovers(steam, {game});
                    ++*passes_done;
                    return notes;
                };
                return qm::create_app(cc, false, std::move(s));
            });
            app.login_state = qm::LoginState{qm::LoginState::Kind::Offline, std::nullopt};
            // The only frame that is timed.
            runner.run();
            state.PauseTiming();
            // Running this frame is what starts the start-up jobs.
            runner.run();  // starts the start-up jobs
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Polls every millisecond until both passes have reported, giving up after 60 s.
            while (passes_done->load() < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (passes_done->load() < 2) {
                state.SkipWithError("the start-up passes did not run");
                break;
            }
        }
        // The runner has already been destroyed at the end of the block, while timing was paused.
        state.ResumeTiming();
    }
}

void BM_FirstFrameEmptyWorld(benchmark::State& state) { first_frame(state, false, false); }
void BM_FirstFrameLargeWorld(benchmark::State& state) { first_frame(state, true, false); }
void BM_FirstFrameLargeWorldPassesFirst(benchmark::State& state) { first_frame(state, true, true); }
// Each case runs a fixed ten iterations.
BENCHMARK(BM_FirstFrameEmptyWorld)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstFrameLargeWorld)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstFrameLargeWorldPassesFirst)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
