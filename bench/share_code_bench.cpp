/*
 * Times crosshair share-code encoding and decoding, decoding of a fixed hyphenated code, and
 * parsing of the console commands that crosshair_cfg_text produces for a default crosshair.
 */
#include <benchmark/benchmark.h>

#include "crosshair/crosshair.hpp"
#include "crosshair/share_code.hpp"

namespace {

void BM_EncodeShareCode(benchmark::State& state) {
    qm::Crosshair c;
    c.gap = -3;
    c.inner_split_alpha = 0.45f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qm::encode_share_code(c));
        // The length changes on every run and wraps at 256 through the uint8_t cast, so each
        // encode gets a different crosshair.
        c.length = static_cast<uint8_t>(c.length + 1);
    }
}
BENCHMARK(BM_EncodeShareCode);

void BM_DecodeShareCode(benchmark::State& state) {
    std::string code = qm::encode_share_code(qm::Crosshair{});
    for (auto _ : state) benchmark::DoNotOptimize(qm::decode_share_code(code));
}
BENCHMARK(BM_DecodeShareCode);

void BM_DecodeLegacyShareCode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qm::decode_share_code("CSGO-TJK2C-duVfA-oYjQ7-pCjnb-rCU8N"));
}
BENCHMARK(BM_DecodeLegacyShareCode);

void BM_ParseCrosshairCommands(benchmark::State& state) {
    std::string text = qm::crosshair_cfg_text(qm::Crosshair{});
    for (auto _ : state) benchmark::DoNotOptimize(qm::parse_crosshair_commands(text));
}
BENCHMARK(BM_ParseCrosshairCommands);

}  // namespace
