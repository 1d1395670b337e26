// Decoding hostile pictures: how long one decode runs before it is refused (or finishes), with
// the decode's limits (argument 0) and without them (1, what the decoder alone would do).
// Run one case per process under /usr/bin/time -v to read its peak memory.
// QM_BENCH_IMAGE names another picture file to decode the same way.
// QM_BENCH_PICTURES names a folder of pictures the preview switches among (BM_SwitchPictures).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fs.hpp"
#include "crosshair/image_decode.hpp"
#include "crosshair/page.hpp"

namespace {

std::string fixture(const char* name) {
    auto r = qm::read_file(qm::path_from_utf8(std::string(QM_TEST_DATA) + "/images/" + name));
    return r ? *r : std::string();
}

void decode_file(benchmark::State& state, const std::string& bytes) {
    qm::DecodeLimits limits;
    if (state.range(0) == 1) limits = {UINT64_MAX, UINT64_MAX, nullptr};
    bool ok = false;
    qm::reset_decode_memory_peak();
    for (auto _ : state) {
        auto img = qm::decode_png_or_jpeg(bytes, limits);
        ok = img.ok();
        if (!ok) state.SetLabel(img.error().display());
        benchmark::DoNotOptimize(img);
    }
    state.counters["decoded"] = ok ? 1 : 0;
    state.counters["decoders_peak_mb"] = static_cast<double>(qm::decode_memory().peak) / (1 << 20);
}

void BM_DecodeRepeatedScansJpeg(benchmark::State& state) { decode_file(state, fixture("repeated_refinement_scans.jpg")); }
BENCHMARK(BM_DecodeRepeatedScansJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeInterlaced16Png(benchmark::State& state) { decode_file(state, fixture("interlaced16.png")); }
BENCHMARK(BM_DecodeInterlaced16Png)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeNamedFile(benchmark::State& state) {
    const char* path = std::getenv("QM_BENCH_IMAGE");
    if (!path) {
        state.SkipWithError("QM_BENCH_IMAGE not set");
        return;
    }
    auto bytes = qm::read_file(qm::path_from_utf8(path), qm::kMaxImageFileSize);
    if (!bytes) {
        state.SkipWithError(bytes.error().display().c_str());
        return;
    }
    decode_file(state, *bytes);
}
BENCHMARK(BM_DecodeNamedFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The process's peak resident memory in MB (VmHWM); run one case per process to read it.
double peak_rss_mb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double mb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) mb = std::atof(line + 6) / 1024;
    std::fclose(f);
    return mb;
}

// A user choosing one picture after another in the preview's list every `period` ms (argument),
// twelve times: each choice replaces the picture loading. The window keeps the last picture
// that arrived.
void BM_SwitchPictures(benchmark::State& state) {
    const char* dir = std::getenv("QM_BENCH_PICTURES");
    if (!dir) {
        state.SkipWithError("QM_BENCH_PICTURES not set");
        return;
    }
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(qm::path_display(e.path()));
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        state.SkipWithError("no pictures");
        return;
    }
    qm::reset_decode_memory_peak();
    qm::CrosshairPage page;
    std::optional<qm::LoadedPreviewImage> shown;
    auto take = [&] {
        if (auto img = page.take_preview_image()) shown = std::move(img);
    };
    for (auto _ : state) {
        for (size_t k = 0; k < 12; ++k) {
            page.start_preview_image("file:" + files[k % files.size()], false);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(state.range(0));
            while (std::chrono::steady_clock::now() < until) {
                take();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        while (page.image_loading()) {
            take();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    state.counters["peak_rss_mb"] = peak_rss_mb();
    state.counters["decoders_peak_mb"] = static_cast<double>(qm::decode_memory().peak) / (1 << 20);
    state.counters["shown"] = shown ? 1 : 0;
}
BENCHMARK(BM_SwitchPictures)->Arg(300)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
