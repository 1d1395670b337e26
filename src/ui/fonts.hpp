// The fonts of the interface: three families ("proportional", "bold", "monospace") and the
// sidebar's icons, built from the four registered font files at the window's content scale.
// The window bakes every size while it opens; a context given only the body text bakes each
// size when a frame first asks for it.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "core/mapped_file.hpp"

namespace qm::ui {

enum class Family : uint8_t { Proportional, Bold, Monospace, Icons };

// A font at a size in points. The size is drawn with the nearest size of the family's list,
// scaled. `size` is in points; the glyphs were baked at the content scale.
struct FontRef {
    ImFont* font = nullptr;
    float size = 0.0f;
};

// A size of the list that is not baked yet is noted for the next `update_fonts`; until then
// the nearest baked size of the family stands in (that frame is not shown).
FontRef font_of(Family family, float size);
inline FontRef bold_font(float size) { return font_of(Family::Bold, size); }

// The theme's text styles.
inline FontRef body_text() { return font_of(Family::Proportional, 11.5f); }
inline FontRef button_text() { return font_of(Family::Proportional, 11.5f); }
inline FontRef monospace_text() { return font_of(Family::Monospace, 11.5f); }

// The font files, mapped: the bakes read a small part of each (the symbols file is
// megabytes). An empty one stands for a file that could not be read.
struct FontFiles {
    MappedFile verdana, symbols, verdana_bold, consolas;
};

// Reads the four font files (unreadable ones are skipped silently).
FontFiles read_font_files();

// Bakes the body text into the current context's atlas at `scale` pixels per point and makes
// it the default font; the atlas keeps the files for the sizes and glyphs baked later. Does
// nothing when this atlas already has its fonts.
void install_fonts(FontFiles files, float scale = 1.0f);
bool fonts_installed();
// Reads the font files and bakes every size of the list, so that no page's first frame waits
// for a bake. Needs the context only (no window): the window has it done while it is being
// created. Does nothing when the fonts are there.
void install_all_fonts(float scale);

// Between frames: bakes the sizes the frames since the last call asked for, the rarer glyphs
// (Latin Extended, Greek, Cyrillic) once a text drew one of them missing, and everything again
// when the scale changed. True when the atlas was rebuilt: the frame just made used stand-ins
// and a renderer's copy of the atlas is out of date.
bool update_fonts(float scale);

// `text` with line feeds where it wraps in `width` (above 0): only at blanks, so that a name or a
// path stays whole (ImGui alone also breaks after "." and ","); a word wider than a whole line
// is broken where it must.
std::string wrap_at_blanks(FontRef f, std::string_view text, float width);

// Text measuring and painting with a FontRef, wrapped as wrap_at_blanks wraps when the width is
// above 0. The text is never a format string.
ImVec2 text_size(FontRef f, std::string_view text, float wrap_width = 0.0f);
void paint_text(ImDrawList* dl, FontRef f, ImVec2 pos, ImU32 color, std::string_view text, float wrap_width = 0.0f);

// The window font scale at which ImGui's own widgets draw f's font at f.size.
float window_font_scale(FontRef f);

// Pushes the font for ImGui's own widgets for the life of the object.
class ScopedFont {
public:
    explicit ScopedFont(FontRef f) { ImGui::PushFont(f.font); }
    ~ScopedFont() { ImGui::PopFont(); }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
};

}  // namespace qm::ui
