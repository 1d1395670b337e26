// KeyValues parsing and writing on a text of about 1 MB shaped like the game's vcfg files.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "steam/vdf.hpp"

namespace {

std::string make_text(size_t target) {
    std::string s = "\"config\"\n{\n\t\"bindings\"\n\t{\n";
    for (int i = 0; i < 120; ++i) s += fmt::format("\t\t\"key_{}\"\t\t\"+attack; say \\\"hi {}\\\"\"\n", i, i);
    s += "\t}\n\t\"convars\"\n\t{\n";
    for (int i = 0; s.size() < target; ++i) {
        if (i % 50 == 0) s += fmt::format("\t\t\"group_{}\"\n\t\t{{\n\t\t\t\"path\"\t\t\"C:\\\\Games\\\\Steam\\\\{}\"\n\t\t}}\n", i, i);
        s += fmt::format("\t\t\"cl_setting_number_{}\"\t\t\"{}.{}\"\n", i, i * 7, i % 10);
    }
    s += "\t}\n}\n";
    return s;
}

const std::string& text() {
    static const std::string t = make_text(1 << 20);
    return t;
}

void BM_ParseVdf(benchmark::State& state) {
    const std::string& t = text();
    for (auto _ : state) {
        auto tree = qm::parse_vdf(t);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_ParseVdf)->Unit(benchmark::kMillisecond);

void BM_VdfToString(benchmark::State& state) {
    const auto tree = *qm::parse_vdf(text());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = qm::vdf_to_string(tree);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_VdfToString)->Unit(benchmark::kMillisecond);

}  // namespace
