#include "ui/fonts.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <list>
#include <memory>
#include <span>
#include <vector>

#include "core/text.hpp"
#include "ui/font_files.hpp"
#include "ui/page_table.hpp"

namespace qm::ui {

namespace {

// Symbols: only the symbol code points, taken from the symbols font where the text font lacks them.
// The sidebar's icons are not here: the icon font takes them from the page table.
#define QM_BMP_SYMBOL_RANGES                                                                          \
    0x2190, 0x2193, 0x2212, 0x2212, 0x2264, 0x2265, 0x25A0, 0x25A0, 0x25B2, 0x25B2, 0x25BC, 0x25BC,   \
        0x25CF, 0x25CF, 0x26A0, 0x26A0, 0x2713, 0x2713, 0x2715, 0x2715, 0x2B06, 0x2B07
// The few symbols beyond the first 64K code points (the user badge). A font's glyph index is
// as long as its highest code point: 1 MB each with these, so only the icons' and the badge's
// fonts have them until a text draws a glyph the fonts lack.
#define QM_ASTRAL_SYMBOL_RANGES 0x1F464, 0x1F464
#define QM_SYMBOL_RANGES QM_BMP_SYMBOL_RANGES, QM_ASTRAL_SYMBOL_RANGES

// What the program's own texts use: Latin-1, punctuation and the symbols. Baked first.
const ImWchar kCommonRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0xFFFD, 0xFFFD, QM_BMP_SYMBOL_RANGES, 0};
// All of the text fonts' glyphs: also Latin Extended, Greek and Cyrillic (persona names) and
// the currency signs, baked once some text needs one of them.
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20BF,
                               0x2122, 0x2122, 0xFFFD, 0xFFFD, QM_SYMBOL_RANGES, 0};
const ImWchar kBmpSymbolRanges[] = {QM_BMP_SYMBOL_RANGES, 0};
const ImWchar kSymbolRanges[] = {QM_SYMBOL_RANGES, 0};

// The icon font: the sidebar's icons, every code point of each page's, and the symbols. Made
// from the page table, so that a new page's icon is baked without a word here; the atlas keeps
// the pointer for every later bake.
const ImWchar* icon_ranges() {
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r = {0x003F, 0x003F, 0xFFFD, 0xFFFD, QM_SYMBOL_RANGES};
        for (const PageInfo& page : kPages)
            for (size_t i = 0; i < page.icon.size();) {
                const ImWchar c = next_code_point(page.icon, i);
                r.insert(r.end(), {c, c});
            }
        r.push_back(0);
        return r;
    }();
    return ranges.data();
}

struct Size {
    Family family;
    float size;
    bool operator==(const Size&) const = default;
};

// Every size a family is drawn at; a request between them takes the nearest one, scaled.
constexpr Size kSizes[] = {
    {Family::Proportional, 8.0f},  {Family::Proportional, 9.0f},  {Family::Proportional, 9.5f},
    {Family::Proportional, 10.0f}, {Family::Proportional, 10.5f}, {Family::Proportional, 11.0f},
    {Family::Proportional, 11.5f}, {Family::Icons, 26.0f},        {Family::Bold, 8.5f},
    {Family::Bold, 9.0f},          {Family::Bold, 9.5f},          {Family::Bold, 16.0f},
    {Family::Bold, 10.0f},         {Family::Bold, 10.5f},         {Family::Bold, 11.0f},
    {Family::Bold, 12.0f},         {Family::Bold, 12.5f},         {Family::Bold, 13.0f},
    {Family::Monospace, 10.5f},    {Family::Monospace, 11.5f},
};
constexpr Size kBody{Family::Proportional, 11.5f};
// The text that draws the symbols beyond the first 64K code points: the user badge.
constexpr Size kBadge{Family::Bold, 10.5f};

// Texture coordinates no glyph has: a missing glyph drawn with them gives itself away in the
// draw data (the frame is not shown; the rarer glyphs are baked before the next one).
constexpr float kMissingUv = -1.0f;

struct Entry {
    Size size;
    ImFont* font;
    std::unique_ptr<ImFontGlyph> missing;  // the stand-in fallback glyph
};

struct Registry {
    ImFontAtlas* atlas = nullptr;
    // The atlas borrows the bytes for every later bake.
    std::shared_ptr<const FontFiles> files;
    float scale = 1.0f;
    bool all_glyphs = false;
    std::vector<Entry> entries;
    std::vector<Size> wanted;  // asked for, not baked yet
};

// GUI thread only; one registry per atlas (tests share one atlas between contexts). A list:
// font_of hands out pointers into it.
std::list<Registry> registries;

Registry* current_registry() {
    if (!ImGui::GetCurrentContext()) return nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (Registry& r : registries)
        if (r.atlas == atlas) return &r;
    return nullptr;
}

// An atlas owned by its context dies with it: forget its fonts then. (The context has
// already let go of the atlas when the hook runs, so the hook carries it.)
void forget_atlas(ImGuiContext*, ImGuiContextHook* hook) {
    ImFontAtlas* atlas = static_cast<ImFontAtlas*>(hook->UserData);
    registries.remove_if([atlas](const Registry& r) { return r.atlas == atlas; });
}

MappedFile map_first(FontName name) {
    for (const std::filesystem::path& p : font_file_candidates(name)) {
        Result<MappedFile> r = MappedFile::open(p);
        if (r && !r->empty()) return std::move(*r);
    }
    return {};
}

// Adds one font file; the atlas only borrows the bytes (the registry keeps them). Handed
// bytes it does not own, the atlas would copy the whole file for every font and size (the
// symbols file alone is megabytes): it is told it owns them, then that it does not.
ImFont* add_file(ImFontAtlas* atlas, std::string_view bytes, float size, const ImWchar* ranges, bool merge) {
    ImFontConfig cfg;
    cfg.FontData = const_cast<char*>(bytes.data());
    cfg.FontDataSize = static_cast<int>(bytes.size());
    cfg.FontDataOwnedByAtlas = true;
    cfg.SizePixels = size;
    cfg.GlyphRanges = ranges;
    cfg.MergeMode = merge;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    ImFont* font = atlas->AddFont(&cfg);
    atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

// One family at one size: the family's files in order, each adding only glyphs the earlier
// ones lack; ImGui's own font stands in when none of the text files is there.
ImFont* add_family(Registry& reg, Size s) {
    const FontFiles& files = *reg.files;
    const float px = s.size * reg.scale;
    const bool icons = s.family == Family::Icons;
    const ImWchar* ranges = icons ? icon_ranges() : reg.all_glyphs ? kTextRanges : kCommonRanges;
    const ImWchar* symbols = icons ? ranges : s == kBadge || reg.all_glyphs ? kSymbolRanges : kBmpSymbolRanges;
    std::vector<const MappedFile*> chain;
    switch (s.family) {
    case Family::Proportional:
    case Family::Icons: chain = {&files.verdana}; break;
    case Family::Bold: chain = {&files.verdana_bold, &files.verdana}; break;
    case Family::Monospace: chain = {&files.consolas}; break;
    }
    ImFont* font = nullptr;
    for (const MappedFile* f : chain) {
        if (f->empty()) continue;
        ImFont* added = add_file(reg.atlas, f->bytes(), px, ranges, font != nullptr);
        if (!font) font = added;
    }
    if (!font) {
        ImFontConfig cfg;
        cfg.SizePixels = px;
        font = reg.atlas->AddFontDefault(&cfg);
    }
    if (!files.symbols.empty())
        add_file(reg.atlas, files.symbols.bytes(), px, symbols, true);
    return font;
}

// Bakes every font of the registry at its scale. The ImFont objects stay where they are, so
// contexts sharing the atlas keep theirs.
void build(Registry& reg) {
    ImFontAtlas* atlas = reg.atlas;
    for (ImFontConfig& cfg : atlas->ConfigData) {
        for (const Entry& e : reg.entries)
            if (e.font == cfg.DstFont) cfg.SizePixels = e.size.size * reg.scale;
        if (reg.all_glyphs && cfg.GlyphRanges == kCommonRanges) cfg.GlyphRanges = kTextRanges;
        if (reg.all_glyphs && cfg.GlyphRanges == kBmpSymbolRanges) cfg.GlyphRanges = kSymbolRanges;
    }
    atlas->ClearTexData();
    atlas->Build();
    for (Entry& e : reg.entries) {
        // ImGui's own widgets size their text by FontSize x Scale: points again.
        e.font->Scale = 1.0f / reg.scale;
        if (reg.all_glyphs || !e.font->FallbackGlyph) continue;
        if (!e.missing) e.missing = std::make_unique<ImFontGlyph>();
        *e.missing = *e.font->FallbackGlyph;
        e.missing->U0 = e.missing->V0 = e.missing->U1 = e.missing->V1 = kMissingUv;
        e.font->FallbackGlyph = e.missing.get();
    }
}

void add_entry(Registry& reg, Size s) { reg.entries.push_back({s, add_family(reg, s), nullptr}); }

// Whether the last frame drew a glyph the atlas lacks.
bool missing_glyph_drawn() {
    const ImDrawData* dd = ImGui::GetDrawData();
    if (!dd) return false;
    for (int i = 0; i < dd->CmdListsCount; ++i)
        for (const ImDrawVert& v : dd->CmdLists[i]->VtxBuffer)
            if (v.uv.x == kMissingUv) return true;
    return false;
}

const Size& list_size(Family family, float size) {
    const Size* best = &kBody;
    float best_d = FLT_MAX;
    for (const Size& s : kSizes) {
        if (s.family != family) continue;
        const float d = std::fabs(s.size - size);
        if (d < best_d) {
            best = &s;
            best_d = d;
        }
    }
    return *best;
}

}  // namespace

FontFiles read_font_files() {
    FontFiles f;
    f.verdana = map_first(FontName::Verdana);
    f.symbols = map_first(FontName::Symbols);
    f.verdana_bold = map_first(FontName::VerdanaBold);
    f.consolas = map_first(FontName::Consolas);
    return f;
}

bool fonts_installed() { return current_registry() != nullptr; }

namespace {

void install(FontFiles files, float scale, std::span<const Size> more) {
    if (fonts_installed()) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImFontAtlas* atlas = g.IO.Fonts;
    atlas->Clear();
    // Only as tall as the glyphs need.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    Registry& reg = registries.emplace_back();
    reg.atlas = atlas;
    reg.files = std::make_shared<const FontFiles>(std::move(files));
    reg.scale = scale;
    add_entry(reg, kBody);
    for (const Size& s : more)
        if (!(s == kBody)) add_entry(reg, s);
    build(reg);
    g.IO.FontDefault = reg.entries.front().font;
    if (g.FontAtlasOwnedByContext) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = forget_atlas;
        hook.UserData = atlas;
        ImGui::AddContextHook(&g, &hook);
    }
}

}  // namespace

void install_fonts(FontFiles files, float scale) { install(std::move(files), scale, {}); }

void install_all_fonts(float scale) {
    if (!fonts_installed()) install(read_font_files(), scale, kSizes);
}

bool update_fonts(float scale) {
    Registry* reg = current_registry();
    if (!reg) return false;
    const bool more_glyphs = !reg->all_glyphs && missing_glyph_drawn();
    if (reg->wanted.empty() && !more_glyphs && scale == reg->scale) return false;
    reg->scale = scale;
    reg->all_glyphs = reg->all_glyphs || more_glyphs;
    for (const Size& s : reg->wanted) add_entry(*reg, s);
    reg->wanted.clear();
    build(*reg);
    return true;
}

FontRef font_of(Family family, float size) {
    Registry* reg = current_registry();
    if (!reg) return {ImGui::GetFont(), size};
    const Size& want = list_size(family, size);
    // Exact first; else the nearest baked size of the family (or the body text) for this frame.
    const Entry* best = nullptr;
    float best_d = FLT_MAX;
    for (const Entry& e : reg->entries) {
        if (e.size == want) return {e.font, size};
        const float d = e.size.family == family ? std::fabs(e.size.size - size) : FLT_MAX / 2;
        if (d < best_d) {
            best = &e;
            best_d = d;
        }
    }
    if (std::find(reg->wanted.begin(), reg->wanted.end(), want) == reg->wanted.end()) reg->wanted.push_back(want);
    return {best ? best->font : ImGui::GetFont(), size};
}

float window_font_scale(FontRef f) {
    const float base = f.font->FontSize * f.font->Scale;
    return base > 0.0f ? f.size / base : 1.0f;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One paragraph (no line feed) wrapped into `out`.
void wrap_paragraph(FontRef f, std::string_view rest, float width, std::string& out) {
    auto fits = [&](std::string_view s) {
        return f.font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x <= width;
    };
    while (!fits(rest)) {
        // The last blank before which the line still fits.
        size_t cut = std::string_view::npos;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (!is_blank(rest[i]) || is_blank(rest[i - 1])) continue;
            if (!fits(rest.substr(0, i))) break;
            cut = i;
        }
        size_t next = cut;
        if (cut == std::string_view::npos) {
            // A word wider than the line: as much of it as fits, one character at least.
            size_t end = 0;
            for (size_t i = 0; i < rest.size();) {
                (void)next_code_point(rest, i);
                if (end > 0 && !fits(rest.substr(0, i))) break;
                end = i;
            }
            cut = next = end;
        }
        out.append(rest.substr(0, cut));
        while (next < rest.size() && is_blank(rest[next])) ++next;
        rest.remove_prefix(next);
        if (rest.empty()) return;
        out += '\n';
    }
    out.append(rest);
}

}  // namespace

std::string wrap_at_blanks(FontRef f, std::string_view text, float width) {
    std::string out;
    out.reserve(text.size() + 8);
    for (;;) {
        const size_t lf = text.find('\n');
        wrap_paragraph(f, text.substr(0, lf), width, out);
        if (lf == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(lf + 1);
    }
}

ImVec2 text_size(FontRef f, std::string_view text, float wrap_width) {
    if (text.empty()) return ImVec2(0.0f, f.size);
    if (wrap_width > 0.0f) {
        const std::string wrapped = wrap_at_blanks(f, text, wrap_width);
        return f.font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, wrapped.data(), wrapped.data() + wrapped.size());
    }
    return f.font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void paint_text(ImDrawList* dl, FontRef f, ImVec2 pos, ImU32 color, std::string_view text, float wrap_width) {
    if (text.empty()) return;
    if (wrap_width > 0.0f) {
        const std::string wrapped = wrap_at_blanks(f, text, wrap_width);
        dl->AddText(f.font, f.size, pos, color, wrapped.data(), wrapped.data() + wrapped.size());
        return;
    }
    dl->AddText(f.font, f.size, pos, color, text.data(), text.data() + text.size());
}

}  // namespace qm::ui
