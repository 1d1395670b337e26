// The fonts of the interface: three families ("proportional", "bold", "monospace") built from
// the four registered font files, every size the pages use baked before the first frame.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

namespace qm::ui {

enum class Family : uint8_t { Proportional, Bold, Monospace };

// A font at a size. Sizes that were not baked use the nearest baked one, scaled.
struct FontRef {
    ImFont* font = nullptr;
    float size = 0.0f;
};

FontRef font_of(Family family, float size);
inline FontRef bold_font(float size) { return font_of(Family::Bold, size); }

// The theme's text styles.
inline FontRef body_text() { return font_of(Family::Proportional, 11.5f); }
inline FontRef button_text() { return font_of(Family::Proportional, 11.5f); }
inline FontRef monospace_text() { return font_of(Family::Monospace, 11.5f); }

// The font files' bytes; an empty text stands for a file that could not be read.
struct FontFiles {
    std::string verdana, symbols, verdana_bold, consolas;
};

// Reads the four font files (unreadable ones are skipped silently).
FontFiles read_font_files();

// Bakes every family and size into the current context's atlas and makes the body text the
// default font. Does nothing when this atlas already has them.
void install_fonts(const FontFiles& files);
bool fonts_installed();

// Text measuring and painting with a FontRef. The text is never a format string.
ImVec2 text_size(FontRef f, std::string_view text, float wrap_width = 0.0f);
void paint_text(ImDrawList* dl, FontRef f, ImVec2 pos, ImU32 color, std::string_view text, float wrap_width = 0.0f);

// Pushes the font for ImGui's own widgets for the life of the object.
class ScopedFont {
public:
    explicit ScopedFont(FontRef f) { ImGui::PushFont(f.font); }
    ~ScopedFont() { ImGui::PopFont(); }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
};

}  // namespace qm::ui
