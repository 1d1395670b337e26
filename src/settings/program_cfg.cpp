/*
 * Builds the cfg text from the game settings, adding the crosshair only on request.
 * needed_program_cfg returns nothing when no script needs the file.
 */
#include "settings/program_cfg.hpp"

#include "crosshair/crosshair.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/script_keys.hpp"

namespace qm {

std::string program_cfg_text(const Cs2Settings& cs2) {
    std::optional<std::string> crosshair;
    if (cs2.crosshair_in_cfg) crosshair = crosshair_cfg_text(cs2.crosshair);
    return build_program_cfg_text(crosshair, cs2.scripts);
}

std::optional<std::string> needed_program_cfg(const Cs2Settings& cs2) {
    if (!program_cfg_needed(cs2.scripts)) return std::nullopt;
    return program_cfg_text(cs2);
}

}  // namespace qm
