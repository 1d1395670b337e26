// KeyValues parsing and writing on texts shaped like the game's vcfg files, at 1 MB and
// 100 MB, against copying the same bytes into fresh memory.
//
// "Cold" runs give every page the previous run freed back to the system before the timed
// part (malloc_trim), so each parse and each copy faults in its memory the way the first
// parse in a fresh process does. "Warm" runs reuse the allocator's pages.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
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

const std::string& text(int64_t mb) {
    static std::map<int64_t, std::string> texts;
    auto it = texts.find(mb);
    if (it == texts.end()) it = texts.emplace(mb, make_text(static_cast<size_t>(mb) << 20)).first;
    return it->second;
}

// Frees what the last run kept and, for a cold run, hands the freed pages back.
template <class T>
void between_runs(benchmark::State& state, T& kept, bool cold) {
    state.PauseTiming();
    kept.reset();
    if (cold) malloc_trim(0);
    state.ResumeTiming();
}

void BM_ParseVdf(benchmark::State& state) {
    const std::string& t = text(state.range(0));
    const bool cold = state.range(1) != 0;
    std::optional<qm::VdfObject> tree;
    for (auto _ : state) {
        between_runs(state, tree, cold);
        tree = qm::parse_vdf(t);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

// The way the program parses a file: the bytes it read are handed over to the tree (their
// reading is not timed; in a cold run they are fresh pages too).
void BM_ParseVdfTakingText(benchmark::State& state) {
    const std::string& t = text(state.range(0));
    const bool cold = state.range(1) != 0;
    std::optional<qm::VdfObject> tree;
    for (auto _ : state) {
        between_runs(state, tree, cold);
        state.PauseTiming();
        std::string bytes = t;
        state.ResumeTiming();
        tree = qm::parse_vdf(std::move(bytes));
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

void BM_CopyIntoFreshMemory(benchmark::State& state) {
    const std::string& t = text(state.range(0));
    const bool cold = state.range(1) != 0;
    std::unique_ptr<char[]> copy;
    for (auto _ : state) {
        between_runs(state, copy, cold);
        copy.reset(new char[t.size()]);
        std::memcpy(copy.get(), t.data(), t.size());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

// Arguments: megabytes, cold (1) or warm (0).
void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"MB", "cold"})->Args({1, 1})->Args({1, 0})->Args({100, 1})->Args({100, 0});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ParseVdf)->Apply(sizes);
BENCHMARK(BM_ParseVdfTakingText)->Apply(sizes);
BENCHMARK(BM_CopyIntoFreshMemory)->Apply(sizes);

void BM_VdfToString(benchmark::State& state) {
    const auto tree = *qm::parse_vdf(text(1));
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
