// Under Wine or on Windows: the ways to make a batch of copied files durable, beside a plain
// copy (CopyFileW, no flush) of the same files, and the store's own create and restore.
// Prints the median of five runs for 300, 3,000 and 10,000 files of 4 KB.
//   quellmark_flush_bench.exe [files...]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "snapshots/backup.hpp"

namespace {

namespace fs = std::filesystem;
using qm::UniqueFile;

// Root for each run's files, named after the process id; main empties it before each size and
// removes it at the end.
fs::path g_root;
// 4096 bytes of 'x', written into every file the bench makes.
std::string g_content(4096, 'x');

std::vector<fs::path> names(size_t n, const fs::path& dir) {
    std::vector<fs::path> out;
    for (size_t i = 0; i < n; ++i) out.push_back(dir / ("file" + std::to_string(i) + ".cfg"));
    return out;
}

// CREATE_NEW fails if the file is already there, so every target folder must start empty; any
// failure aborts the run. The handle comes back still open, so callers can flush it later.
UniqueFile write_one(const fs::path& p, DWORD flags) {
    UniqueFile h(CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    if (!h || !qm::write_all(h.get(), g_content)) std::abort();
    return h;
}

// Thread t flushes files t, t+threads, t+2·threads and so on. With 10 files and 4 threads, the
// calling thread takes 0, 4 and 8 and thread 1 takes 1, 5 and 9. With threads=1 the calling thread
// does all the work and no thread is started.
void flush_threads(std::vector<UniqueFile>& files, size_t threads) {
    auto share = [&](size_t t) {
        for (size_t i = t; i < files.size(); i += threads) FlushFileBuffers(files[i].get());
    };
    std::vector<std::thread> ts;
    for (size_t t = 1; t < threads; ++t) ts.emplace_back(share, t);
    share(0);
    for (auto& t : ts) t.join();
}

using Method = std::function<void(const std::vector<fs::path>& src, const fs::path& dir)>;

// The plain copy must come first, because main takes the first median as the baseline for every
// ratio it prints.
std::vector<std::pair<const char*, Method>> methods() {
    return {
        {"plain copy (CopyFileW, no flush)",
         [](const std::vector<fs::path>& src, const fs::path& dir) {
             // Passing TRUE makes the copy fail if the destination exists, and that aborts the
             // run.
             for (const auto& s : src)
                 if (!CopyFileW(s.c_str(), (dir / s.filename()).c_str(), TRUE)) std::abort();
         }},
        {"flush each, one thread",
         [](const std::vector<fs::path>& src, const fs::path& dir) {
             std::vector<UniqueFile> hs;
             // Only the source's file name is used. The content is written again from g_content,
             // and every handle stays open until the flush.
             for (const auto& s : src) hs.push_back(write_one(dir / s.filename(), 0));
             flush_threads(hs, 1);
         }},
        {"flush each, 4 threads",
         [](const std::vector<fs::path>& src, const fs::path& dir) {
             std::vector<UniqueFile> hs;
             for (const auto& s : src) hs.push_back(write_one(dir / s.filename(), 0));
             flush_threads(hs, 4);
         }},
        {"flush each, 8 threads",
         [](const std::vector<fs::path>& src, const fs::path& dir) {
             std::vector<UniqueFile> hs;
             for (const auto& s : src) hs.push_back(write_one(dir / s.filename(), 0));
             flush_threads(hs, 8);
         }},
        {"write-through files",
         [](const std::vector<fs::path>& src, const fs::path& dir) {
             // The returned handles are not kept, so no later flush can happen.
             for (const auto& s : src) write_one(dir / s.filename(), FILE_FLAG_WRITE_THROUGH);
         }},
        {"one flush of the folder",
         [](const std::vector<fs::path>& src, const fs::path& dir) {
             for (const auto& s : src) write_one(dir / s.filename(), 0);
             // CreateFileW needs FILE_FLAG_BACKUP_SEMANTICS to open a folder.
             UniqueFile d(CreateFileW(dir.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
             if (!d) std::abort();
             FlushFileBuffers(d.get());
         }},
    };
}

// setup and tidy run outside the timed span. After sorting the five runs, index 2 holds the
// median.
double median_ms(const std::function<void()>& setup, const std::function<void()>& run, const std::function<void()>& tidy) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        setup();
        auto t0 = std::chrono::steady_clock::now();
        run();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        tidy();
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    // Each argument is a file count; text that is not a number reads as 0.
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {300, 3000, 10000};
    g_root = fs::temp_directory_path() / ("qm-flush-bench-" + std::to_string(GetCurrentProcessId()));
    // Points APPDATA inside g_root, so the snapshot runs work under the bench root and are removed
    // with it.
    _wputenv_s(L"APPDATA", (g_root / "appdata").c_str());
    const qm::GameDef game{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "qm-bench-absent.exe"};
    for (size_t n : sizes) {
        fs::remove_all(g_root);
        const fs::path steam = g_root / "steam";
        // Account 2's cfg folder under the fake Steam tree holds the n source files.
        const fs::path cfg = qm::app_userdata_dir(steam, 2, 730) / "local" / "cfg";
        fs::create_directories(cfg);
        auto src = names(n, cfg);
        for (const auto& p : src) write_one(p, 0);
        const fs::path dest = g_root / "dest";
        double plain = 0;
        for (auto& [label, m] : methods()) {
            double ms = median_ms([&] { fs::create_directories(dest); }, [&] { m(src, dest); },
                                  [&] { fs::remove_all(dest); });
            // The first method is the plain copy, so its median becomes the divisor for every row
            // after it, including the store's rows.
            if (plain == 0) plain = ms;
            std::printf("%6zu files  %-36s %9.1f ms  %5.2fx plain copy\n", n, label, ms, ms / plain);
        }
        // Keeps the snapshot made in each run, so tidy can delete it before the next run.
        std::optional<qm::SnapshotEntry> made;
        double create = median_ms([] {}, [&] {
            auto r = qm::create_snapshot(steam, game, {"login", "Persona", 2}, "bench", false);
            if (!r) std::abort();
            made = *r;
        }, [&] { fs::remove_all(made->path); });
        std::printf("%6zu files  %-36s %9.1f ms  %5.2fx plain copy\n", n, "create_snapshot", create, create / plain);
        // One untimed snapshot that all the restore runs below read from.
        auto snap = qm::create_snapshot(steam, game, {"login", "Persona", 2}, "bench", false);
        if (!snap) std::abort();
        // Account 3's folder is deleted after each run, so every timed restore goes into a fresh
        // account.
        const fs::path target = qm::app_userdata_dir(steam, 3, 730);
        double fresh = median_ms([] {}, [&] {
            if (!qm::restore_snapshot(steam, game, *snap, {"other", "Other", 3}, [](std::string_view) { return false; })) std::abort();
        }, [&] { fs::remove_all(target); });
        std::printf("%6zu files  %-36s %9.1f ms  %5.2fx plain copy\n", n, "restore_snapshot, fresh account", fresh,
                    fresh / plain);
        // An untimed restore first fills account 3, so each timed restore goes over existing
        // files. The probe always reports the game as closed.
        if (!qm::restore_snapshot(steam, game, *snap, {"other", "Other", 3}, [](std::string_view) { return false; })) std::abort();
        double full = median_ms([] {}, [&] {
            if (!qm::restore_snapshot(steam, game, *snap, {"other", "Other", 3}, [](std::string_view) { return false; })) std::abort();
        }, [&] {
            // Deletes the automatic snapshots that the restores make, so they do not pile up
            // between runs.
            for (const auto& e : qm::list_snapshots("cs2"))
                if (e.meta.automatic) fs::remove_all(e.path);
        });
        std::printf("%6zu files  %-36s %9.1f ms  %5.2fx plain copy\n", n, "restore_snapshot, with safety snapshot", full,
                    full / plain);
        // Flushing here makes each size's rows appear before the next, slower size begins.
        std::fflush(stdout);
    }
    fs::remove_all(g_root);
    return 0;
}
