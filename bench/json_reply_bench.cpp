// Wide JSON from outside: a cloud reply whose preview holds n empty objects (640,000 make
// about 2 MB; the largest count fills the 16 MiB a reply may have) and an update manifest of
// 1 MiB of empty objects. Both used to cost the square of their object count.
#include <benchmark/benchmark.h>

#include <string>

#include "online/online.hpp"
#include "update/update.hpp"
#include "update/update_manifest.hpp"

namespace {

std::string empty_objects(size_t n) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) s += i ? ",{}" : "{}";
    return s + "]";
}

void BM_ReplyWithWidePreview(benchmark::State& state) {
    const std::string reply = R"({"ok":true,"configs":[{"id":1,"kind":"crosshair","name":"n","size":1,"public":true,)"
                              R"("downloads":0,"updated_at":0,"preview":)" +
                              empty_objects(static_cast<size_t>(state.range(0))) + "}]}";
    // Read or refused, as the client takes it: past the value limit the reply is refused
    // before anything is built.
    bool refused = false;
    for (auto _ : state) {
        std::optional<std::string> duplicate;
        auto v = qm::parse_record_json(reply, duplicate);
        refused = !v;
        if (refused) {
            benchmark::DoNotOptimize(v);
            continue;
        }
        auto list = qm::read_config_list((*v)["configs"]);
        if (!list) state.SkipWithError("the reply did not read");
        benchmark::DoNotOptimize(list);
    }
    state.counters["refused"] = refused ? 1.0 : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
    state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_ReplyWithWidePreview)
    ->Arg(40000)
    ->Arg(160000)
    ->Arg(640000)
    ->Arg((qm::kApiMaxBody - 200) / 3)
    ->Unit(benchmark::kMillisecond);

void BM_ManifestOfEmptyObjects(benchmark::State& state) {
    std::string m = R"({"version":"9.9.9","url":"https://example.invalid/q.exe","sha256":"00","size":1,)"
                    R"("signature":"00","extra":)";
    m += empty_objects((qm::kMaxManifestBytes - m.size() - 2) / 3) + "}";
    for (auto _ : state) benchmark::DoNotOptimize(qm::parse_manifest(m));
    state.counters["bytes"] = static_cast<double>(m.size());
}
BENCHMARK(BM_ManifestOfEmptyObjects)->Unit(benchmark::kMillisecond);

}  // namespace
