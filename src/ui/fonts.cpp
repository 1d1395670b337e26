#include "ui/fonts.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/fs.hpp"
#include "ui/font_files.hpp"

namespace qm::ui {

namespace {

// Text: Latin, Greek, Cyrillic (persona names), punctuation, and the symbols the pages draw.
// Symbols: only the symbol code points, taken from the symbols font where the text font lacks them.
#define QM_SYMBOL_RANGES                                                                              \
    0x2190, 0x2193, 0x2212, 0x2212, 0x2264, 0x2265, 0x2295, 0x2295, 0x2328, 0x2328, 0x25A0, 0x25A0,   \
        0x25B2, 0x25B2, 0x25BC, 0x25BC, 0x25CF, 0x25CF, 0x2601, 0x2601, 0x2699, 0x2699, 0x26A0, 0x26A1, \
        0x2713, 0x2713, 0x2715, 0x2715, 0x2B06, 0x2B07, 0x1F310, 0x1F310, 0x1F441, 0x1F441, 0x1F464,    \
        0x1F464, 0x1F4BE, 0x1F4BE

const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20BF,
                               0x2122, 0x2122, 0xFFFD, 0xFFFD, QM_SYMBOL_RANGES, 0};
const ImWchar kSymbolRanges[] = {QM_SYMBOL_RANGES, 0};
const ImWchar kIconRanges[] = {0x003F, 0x003F, 0xFFFD, 0xFFFD, QM_SYMBOL_RANGES, 0};

enum class Glyphs { Text, IconsOnly };

struct Baked {
    Family family;
    float size;
    Glyphs glyphs;
};

// Every family and size the pages use. A page that needs another size adds it here.
constexpr Baked kBaked[] = {
    {Family::Proportional, 8.0f, Glyphs::Text},
    {Family::Proportional, 9.0f, Glyphs::Text},   {Family::Proportional, 9.5f, Glyphs::Text},
    {Family::Proportional, 10.0f, Glyphs::Text},  {Family::Proportional, 10.5f, Glyphs::Text},
    {Family::Proportional, 11.0f, Glyphs::Text},  {Family::Proportional, 11.5f, Glyphs::Text},
    {Family::Proportional, 26.0f, Glyphs::IconsOnly},
    {Family::Bold, 8.5f, Glyphs::Text},           {Family::Bold, 9.0f, Glyphs::Text},
    {Family::Bold, 9.5f, Glyphs::Text},           {Family::Bold, 16.0f, Glyphs::Text},
    {Family::Bold, 10.0f, Glyphs::Text},          {Family::Bold, 10.5f, Glyphs::Text},
    {Family::Bold, 11.0f, Glyphs::Text},          {Family::Bold, 12.0f, Glyphs::Text},
    {Family::Bold, 12.5f, Glyphs::Text},          {Family::Bold, 13.0f, Glyphs::Text},
    {Family::Monospace, 10.5f, Glyphs::Text},     {Family::Monospace, 11.5f, Glyphs::Text},
};

struct Entry {
    Family family;
    float size;
    ImFont* font;
};

struct Registry {
    ImFontAtlas* atlas = nullptr;
    std::vector<Entry> entries;
};

// GUI thread only; one registry per atlas (tests share one atlas between contexts).
std::vector<Registry> registries;

const Registry* current_registry() {
    if (!ImGui::GetCurrentContext()) return nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const Registry& r : registries)
        if (r.atlas == atlas) return &r;
    return nullptr;
}

// An atlas owned by its context dies with it: forget its fonts then. (The context has
// already let go of the atlas when the hook runs, so the hook carries it.)
void forget_atlas(ImGuiContext*, ImGuiContextHook* hook) {
    ImFontAtlas* atlas = static_cast<ImFontAtlas*>(hook->UserData);
    std::erase_if(registries, [atlas](const Registry& r) { return r.atlas == atlas; });
}

std::string read_first(FontName name) {
    for (const std::filesystem::path& p : font_file_candidates(name)) {
        Result<std::string> r = read_file(p);
        if (r && !r->empty()) return std::move(*r);
    }
    return {};
}

// Adds one font file; the atlas only borrows the bytes (they outlive the build below).
ImFont* add_file(ImFontAtlas* atlas, const std::string& bytes, float size, const ImWchar* ranges, bool merge) {
    ImFontConfig cfg;
    cfg.FontData = const_cast<char*>(bytes.data());
    cfg.FontDataSize = static_cast<int>(bytes.size());
    cfg.FontDataOwnedByAtlas = false;
    cfg.SizePixels = size;
    cfg.GlyphRanges = ranges;
    cfg.MergeMode = merge;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    return atlas->AddFont(&cfg);
}

// One family at one size: the family's files in order, each adding only glyphs the earlier
// ones lack; ImGui's own font stands in when none of the text files is there.
ImFont* add_family(ImFontAtlas* atlas, const FontFiles& files, Family family, float size, Glyphs glyphs) {
    const ImWchar* ranges = glyphs == Glyphs::Text ? kTextRanges : kIconRanges;
    std::vector<const std::string*> chain;
    switch (family) {
    case Family::Proportional: chain = {&files.verdana}; break;
    case Family::Bold: chain = {&files.verdana_bold, &files.verdana}; break;
    case Family::Monospace: chain = {&files.consolas}; break;
    }
    ImFont* font = nullptr;
    for (const std::string* f : chain) {
        if (f->empty()) continue;
        ImFont* added = add_file(atlas, *f, size, ranges, font != nullptr);
        if (!font) font = added;
    }
    if (!font) {
        ImFontConfig cfg;
        cfg.SizePixels = size;
        font = atlas->AddFontDefault(&cfg);
    }
    if (!files.symbols.empty()) add_file(atlas, files.symbols, size, kSymbolRanges, true);
    return font;
}

}  // namespace

FontFiles read_font_files() {
    FontFiles f;
    f.verdana = read_first(FontName::Verdana);
    f.symbols = read_first(FontName::Symbols);
    f.verdana_bold = read_first(FontName::VerdanaBold);
    f.consolas = read_first(FontName::Consolas);
    return f;
}

bool fonts_installed() { return current_registry() != nullptr; }

void install_fonts(const FontFiles& files) {
    if (fonts_installed()) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImFontAtlas* atlas = g.IO.Fonts;
    atlas->Clear();
    Registry reg;
    reg.atlas = atlas;
    for (const Baked& b : kBaked) reg.entries.push_back({b.family, b.size, add_family(atlas, files, b.family, b.size, b.glyphs)});
    atlas->Build();
    // The glyphs are baked; the font bytes may go.
    atlas->ClearInputData();
    for (const Entry& e : reg.entries)
        if (e.family == Family::Proportional && e.size == 11.5f) g.IO.FontDefault = e.font;
    registries.push_back(std::move(reg));
    if (g.FontAtlasOwnedByContext) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = forget_atlas;
        hook.UserData = atlas;
        ImGui::AddContextHook(&g, &hook);
    }
}

FontRef font_of(Family family, float size) {
    const Registry* reg = current_registry();
    if (!reg) return {ImGui::GetFont(), size};
    const Entry* best = nullptr;
    float best_d = FLT_MAX;
    for (const Entry& e : reg->entries) {
        if (e.family != family) continue;
        float d = std::fabs(e.size - size);
        if (d < best_d) {
            best = &e;
            best_d = d;
        }
    }
    return {best ? best->font : ImGui::GetFont(), size};
}

ImVec2 text_size(FontRef f, std::string_view text, float wrap_width) {
    if (text.empty()) return ImVec2(0.0f, f.size);
    return f.font->CalcTextSizeA(f.size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
}

void paint_text(ImDrawList* dl, FontRef f, ImVec2 pos, ImU32 color, std::string_view text, float wrap_width) {
    if (text.empty()) return;
    dl->AddText(f.font, f.size, pos, color, text.data(), text.data() + text.size(), wrap_width);
}

}  // namespace qm::ui
