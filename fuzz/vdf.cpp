// KeyValues reader, in both forms: no crash, bounded memory, whatever parses writes back to the
// same tree (or, in the game's form, is refused), and a list taken out of a dropped tree still
// reads (the sanitizer sees any text left pointing into freed bytes).
#include <cstddef>
#include <cstdint>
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

    auto game = qm::parse_vdf(text, qm::VdfForm::Game);
    if (!game) return 0;
    if (auto written = qm::vdf_to_game_string(*game)) {
        auto again = qm::parse_vdf(*written, qm::VdfForm::Game);
        if (!again || !(*again == *game)) __builtin_trap();
    }
    const qm::VdfObject copy = *game;
    qm::VdfEntries taken = std::move(game->entries);
    game.reset();
    if (!(qm::VdfObject{std::move(taken)} == copy)) __builtin_trap();
    return 0;
}
