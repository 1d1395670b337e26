// KeyValues reader, in both forms: no crash, bounded memory, whatever parses writes back to the
// same tree (in the game's form always once given the texts it read, else it may be refused),
// a refusal names a line of the text, and a list taken out of a dropped tree still reads (the
// sanitizer sees any text left pointing into freed bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "steam/vdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = qm::parse_vdf(text);
    if (tree) {
        auto again = qm::parse_vdf(qm::vdf_to_string(*tree));
        if (!again || !(*again == *tree)) __builtin_trap();
    }

    // A refusal names a line of the text and stays on one line itself.
    std::string refusal;
    auto game = qm::parse_vdf(text, qm::VdfForm::Game, &refusal);
    if (!refusal.empty()) {
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        size_t line = 0;
        if (game || std::sscanf(refusal.c_str(), "line %zu:", &line) != 1 || line < 1 || line > lines ||
            refusal.find_first_of("\n\r") != std::string::npos)
            __builtin_trap();
    }
    if (!game) return 0;
    if (auto written = qm::vdf_to_game_string(*game)) {
        auto again = qm::parse_vdf(*written, qm::VdfForm::Game);
        if (!again || !(*again == *game)) __builtin_trap();
    }
    // Given what it read, the writer takes every text back as it was, and that reads the same.
    auto kept = qm::vdf_to_game_string(*game, qm::game_texts_as_read(*game));
    if (!kept) __builtin_trap();
    auto kept_again = qm::parse_vdf(*kept, qm::VdfForm::Game);
    if (!kept_again || !(*kept_again == *game)) __builtin_trap();
    const qm::VdfObject copy = *game;
    qm::VdfEntries taken = std::move(game->entries);
    game.reset();
    if (!(qm::VdfObject{std::move(taken)} == copy)) __builtin_trap();
    return 0;
}
