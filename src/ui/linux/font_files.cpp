#include "ui/font_files.hpp"

namespace qm::ui {

// The Windows fonts are not here: DejaVu and Symbola stand in for them.
std::vector<std::filesystem::path> font_file_candidates(FontName name) {
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
    switch (name) {
    case FontName::Verdana: return {dejavu / "DejaVuSans.ttf"};
    case FontName::VerdanaBold: return {dejavu / "DejaVuSans-Bold.ttf"};
    case FontName::Consolas: return {dejavu / "DejaVuSansMono.ttf"};
    case FontName::Symbols:
        return {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
                "/usr/share/fonts/truetype/ancient-scripts/Symbola.ttf", "/usr/share/fonts/truetype/symbola/Symbola.ttf",
                "/usr/share/fonts/TTF/Symbola.ttf"};
    }
    return {};
}

}  // namespace qm::ui
