// Where the four registered fonts come from on this system.
#pragma once

#include <filesystem>
#include <vector>

namespace qm::ui {

enum class FontName { Verdana, Symbols, VerdanaBold, Consolas };

// Files to try for a font, in order; the first one that reads wins.
std::vector<std::filesystem::path> font_file_candidates(FontName name);

}  // namespace qm::ui
