// Decoding hostile pictures: how long one decode runs before it is refused (or finishes), with
// the decode's limits (argument 0) and without them (1, what the decoder alone would do).
// Run one case per process under /usr/bin/time -v to read its peak memory.
// QM_BENCH_IMAGE names another picture file to decode the same way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/fs.hpp"
#include "crosshair/image_decode.hpp"

namespace {

std::string seed(const char* name) {
    auto r = qm::read_file(qm::path_from_utf8(std::string(QM_TEST_DATA) + "/fuzz/fuzz_image_file/" + name));
    return r ? *r : std::string();
}

void decode_file(benchmark::State& state, const std::string& bytes) {
    qm::DecodeLimits limits;
    if (state.range(0) == 1) limits = {UINT64_MAX, UINT64_MAX, nullptr};
    bool ok = false;
    for (auto _ : state) {
        auto img = qm::decode_png_or_jpeg(bytes, limits);
        ok = img.ok();
        benchmark::DoNotOptimize(img);
    }
    state.counters["decoded"] = ok ? 1 : 0;
}

void BM_DecodeRepeatedScansJpeg(benchmark::State& state) { decode_file(state, seed("repeated_refinement_scans.jpg")); }
BENCHMARK(BM_DecodeRepeatedScansJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeInterlaced16Png(benchmark::State& state) { decode_file(state, seed("interlaced16.png")); }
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

}  // namespace
