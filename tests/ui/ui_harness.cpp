/*
 * Builds the headless harness for interface tests: a font atlas baked once and shared by every
 * ImGui context, a WidgetHost that runs a test's widget body each frame inside a full-screen root
 * window named "##host", and readers of what was drawn. The readers work on raw ImGui draw data.
 * Flat buttons are found by their vertex colour pattern and glyphs by matching their texture
 * coordinates against the atlas. Clip rectangles are recomputed the way the OpenGL backend
 * truncates them. cut_texts and cut_outlines use these to report text and button outlines the
 * renderer would clip, while drawn_rows and draw_list_shows turn glyphs back into lines of text.
 */
#include "ui/ui_harness.hpp"

#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/color.hpp"
#include "ui/theme.hpp"

namespace qm::test {

namespace {

// The per-frame body that WidgetHost::frame installs; with none set, a frame draws nothing.
class FnApp final : public AppBase {
public:
    std::function<void(FrameContext&)> fn;
    void run_frame(FrameContext& f) override {
        if (fn) fn(f);
    }
};

}  // namespace

// The static local is built once. A throwaway context exists only so install_fonts has a current
// context that adds to this atlas. The caller's context is restored afterwards. Destroying a
// context made on a given atlas leaves the atlas alive, and nothing here deletes it, so every
// later context can share it.
ImFontAtlas* shared_font_atlas() {
    static ImFontAtlas* atlas = [] {
        auto* a = new ImFontAtlas();
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGuiContext* ctx = ImGui::CreateContext(a);
        ImGui::SetCurrentContext(ctx);
        ui::install_fonts(ui::read_font_files());
        ImGui::DestroyContext(ctx);
        ImGui::SetCurrentContext(previous);
        return a;
    }();
    return atlas;
}

// The runner's display is 1060 by 720; width and origin place only the widget area. The FnApp
// pointer is kept so that frame() can swap its body.
WidgetHost::WidgetHost(float w, ImVec2 o) : runner(1060.0f, 720.0f, shared_font_atlas()), width(w), origin(o) {
    FnApp& app = runner.create([](CreationContext&) { return std::make_unique<FnApp>(); });
    app_ = &app;
    ui::apply_theme(ui::kDefaultAccent);
    // A first frame makes the root window, so that the pointer can hover it from the next one.
    frame([] {});
}

WidgetHost::~WidgetHost() = default;

// The lambda holds body by reference, which is valid only during runner.run, so fn is cleared
// afterwards. Auto ids are reset each frame so a widget gets the same id every frame. Zero padding
// at position (0, 0) makes origin a plain screen position. The Area's scope closes before End.
void WidgetHost::frame(const std::function<void()>& body, const std::vector<InputEvent>& events) {
    static_cast<FnApp*>(app_)->fn = [this, &body](FrameContext& f) {
        ui::reset_auto_ids();
        ui::set_frame_input(&f.input_events());
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##host", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        ImGui::SetCursorScreenPos(origin);
        {
            ui::Area area(width);
            body();
        }
        ImGui::End();
        ui::set_frame_input(nullptr);
    };
    runner.run(events);
    static_cast<FnApp*>(app_)->fn = nullptr;
}

// Each pointer helper first moves the pointer and sets the button, then runs one frame, so the
// widget sees the new state in that frame.
void WidgetHost::hover(ImVec2 p, const std::function<void()>& body) {
    runner.mouse_move(p.x, p.y);
    frame(body);
}

void WidgetHost::press(ImVec2 p, const std::function<void()>& body) {
    runner.mouse_move(p.x, p.y);
    runner.mouse_button(true);
    frame(body);
}

void WidgetHost::release(ImVec2 p, const std::function<void()>& body) {
    runner.mouse_move(p.x, p.y);
    runner.mouse_button(false);
    frame(body);
}

// Looks the root window up by name in the runner's context. The constructor's first frame created
// it, so after construction this returns its list from the last frame.
const ImDrawList* WidgetHost::draw_list() const {
    ImGuiContext* ctx = runner.context();
    for (ImGuiWindow* w : ctx->Windows)
        if (std::string_view(w->Name) == "##host") return w->DrawList;
    return nullptr;
}

// An exact colour match on any vertex; a null list gives false.
bool draw_list_has_color(const ImDrawList* dl, ImU32 color) {
    if (!dl) return false;
    for (const ImDrawVert& v : dl->VtxBuffer)
        if (v.col == color) return true;
    return false;
}

InputEvent key(Key k, bool repeat) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = k;
    e.repeat = repeat;
    return e;
}

// A resting flat button is four consecutive vertices: two of a look's top colour, then two of its
// bottom colour. The first and third are taken as opposite corners. Only quads 22 high are kept,
// which leaves out other shapes in the same colours. The stable sort orders by top edge and keeps
// draw order on ties.
std::vector<ui::Rect> flat_button_rects(const ImDrawList* dl) {
    struct Look {
        ImU32 top, bottom;
    };
    const Look looks[] = {{ui::rgb(0x242424), ui::rgb(0x1a1a1a)},
                          {ui::rgb(0x2d2d2d), ui::rgb(0x202020)},
                          {ui::rgb(0x191919), ui::rgb(0x232323)}};
    std::vector<ui::Rect> out;
    const ImDrawVert* v = dl->VtxBuffer.Data;
    for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i) {
        for (const Look& l : looks) {
            if (v[i].col != l.top || v[i + 1].col != l.top || v[i + 2].col != l.bottom || v[i + 3].col != l.bottom) continue;
            ui::Rect r{v[i].pos, v[i + 2].pos};
            if (r.height() != 22.0f) continue;
            out.push_back(r);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.min.y < b.min.y; });
    return out;
}

// The first match in the context's window order; Active requires the window to have been submitted
// this frame.
ImGuiWindow* active_window_named(ImGuiContext* ctx, std::string_view part) {
    for (ImGuiWindow* w : ctx->Windows)
        if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
    return nullptr;
}

// Example at scale 1, offset 0 and a display 720 high: ClipRect (10.6, 20.4)-(50.3, 40.8) gives x
// 10, w 39, y = int(679.2) = 679 and h 20. Converted back, that is (10, 21)-(49, 41). An empty or
// inverted rectangle comes back as all zeros.
ImVec4 drawn_clip(const ImDrawCmd& cmd, const ImDrawData& dd) {
    const ImVec2 off = dd.DisplayPos, scale = dd.FramebufferScale;
    const ImVec2 min((cmd.ClipRect.x - off.x) * scale.x, (cmd.ClipRect.y - off.y) * scale.y);
    const ImVec2 max((cmd.ClipRect.z - off.x) * scale.x, (cmd.ClipRect.w - off.y) * scale.y);
    if (max.x <= min.x || max.y <= min.y) return ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    // As the OpenGL backend hands it on: corner and size truncated, the rows counted from the bottom.
    const int fb_height = static_cast<int>(dd.DisplaySize.y * scale.y);
    const int x = static_cast<int>(min.x), w = static_cast<int>(max.x - min.x);
    const int y = static_cast<int>(static_cast<float>(fb_height) - max.y), h = static_cast<int>(max.y - min.y);
    return ImVec4(static_cast<float>(x) / scale.x + off.x, static_cast<float>(fb_height - y - h) / scale.y + off.y,
                  static_cast<float>(x + w) / scale.x + off.x, static_cast<float>(fb_height - y) / scale.y + off.y);
}

// For each drawing command, copies the vertex range its indices touch into a scratch list, so
// flat_button_rects sees only that command's quads. Buttons left out by the unrounded ClipRect are
// skipped. A button counts as cut when its 1 px outline reaches past the rounded clip.
std::vector<std::string> cut_outlines(const ImDrawData& dd) {
    std::vector<std::string> out;
    for (int l = 0; l < dd.CmdListsCount; ++l) {
        const ImDrawList* dl = dd.CmdLists[l];
        for (const ImDrawCmd& cmd : dl->CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            // Shares the source list's draw data; only VtxBuffer is filled.
            ImDrawList one(dl->_Data);  // the command's own vertices, for flat_button_rects
            unsigned int lo = UINT_MAX, hi = 0;
            for (unsigned int k = 0; k < cmd.ElemCount; ++k) {
                // Indices are relative to the command's VtxOffset, so the offset is added to reach
                // the shared vertex buffer.
                const unsigned int v = cmd.VtxOffset + dl->IdxBuffer[static_cast<int>(cmd.IdxOffset + k)];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            for (unsigned int v = lo; v <= hi; ++v) one.VtxBuffer.push_back(dl->VtxBuffer[static_cast<int>(v)]);
            const ImVec4 clip = drawn_clip(cmd, dd);
            for (const ui::Rect& r : flat_button_rects(&one)) {
                // Wholly out of the clip rectangle: a row scrolled out of its list.
                if (r.max.x < cmd.ClipRect.x || r.min.x > cmd.ClipRect.z || r.max.y < cmd.ClipRect.y || r.min.y > cmd.ClipRect.w)
                    continue;
                // Cut across a scrolled list's top or bottom edge: that is the list's scrolling.
                if (r.min.y - 1.0f < cmd.ClipRect.y || r.max.y + 1.0f > cmd.ClipRect.w) continue;
                // A tolerance for the float error left after dividing truncated pixels back into
                // points.
                const float e = 0.01f;
                if (r.min.x - 1.0f < clip.x - e || r.max.x + 1.0f > clip.z + e || r.min.y - 1.0f < clip.y - e ||
                    r.max.y + 1.0f > clip.w + e)
                    out.push_back(fmt::format("{} button at ({:.1f}, {:.1f})-({:.1f}, {:.1f}), drawn within ({:.2f}, {:.2f})-({:.2f}, {:.2f})",
                                              dl->_OwnerName ? dl->_OwnerName : "", r.min.x, r.min.y, r.max.x, r.max.y,
                                              clip.x, clip.y, clip.z, clip.w));
            }
        }
    }
    return out;
}

namespace {

// An atlas glyph's U1, V0, V1 and codepoint; the multimap keys it by U0.
struct GlyphUv {
    float u1, v0, v1;
    ImWchar codepoint;
};

// The screen bounds of one textured triangle. cut is set when it leaves the drawn clip at the left
// or right, or when no atlas glyph matched.
struct DrawnGlyph {
    float x1, x2, y1, y2;
    std::optional<ImWchar> codepoint;  // none for a glyph ImGui narrowed
    bool cut;
};

// The glyphs each command of a draw list draws from the font atlas (each command has its
// own clip rectangle). A glyph is a quad of two triangles, each spanning the whole quad, so
// each comes twice.
std::vector<std::vector<DrawnGlyph>> glyphs_of(const ImDrawList* dl, const ImDrawData* dd = nullptr) {
    // Indexes every glyph of every font by its U0. Triangles that sample the white pixel or the
    // anti-aliased line texture are shapes, not text. When the atlas has no line texture, the
    // range (2, 2)-(-1, -1) matches no coordinate.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    std::multimap<float, GlyphUv> glyphs;  // by U0
    for (const ImFont* font : atlas->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            glyphs.emplace(g.U0, GlyphUv{g.U1, g.V0, g.V1, static_cast<ImWchar>(g.Codepoint)});
    const ImVec2 white = atlas->TexUvWhitePixel;
    ImVec2 lines_min(2.0f, 2.0f), lines_max(-1.0f, -1.0f);
    if (atlas->PackIdLines >= 0)
        atlas->CalcCustomRectUV(atlas->GetCustomRectByIndex(atlas->PackIdLines), &lines_min, &lines_max);
    auto plain = [&](const ImVec2& uv) {
        return (uv.x == white.x && uv.y == white.y) ||
               (uv.x >= lines_min.x && uv.x <= lines_max.x && uv.y >= lines_min.y && uv.y <= lines_max.y);
    };
    std::vector<std::vector<DrawnGlyph>> out;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        // Commands that draw other textures are skipped. Each kept command gets its own list, even
        // an empty one.
        if (cmd.UserCallback || cmd.TextureId != atlas->TexID) continue;
        std::vector<DrawnGlyph>& drawn = out.emplace_back();
        // Indices come in threes, one triangle at a time.
        for (unsigned int k = 0; k + 2 < cmd.ElemCount; k += 3) {
            ImVec2 pmin(FLT_MAX, FLT_MAX), pmax(-FLT_MAX, -FLT_MAX), tmin(FLT_MAX, FLT_MAX), tmax(-FLT_MAX, -FLT_MAX);
            bool textured = true;
            for (unsigned int j = 0; j < 3; ++j) {
                const ImDrawVert& v = dl->VtxBuffer[cmd.VtxOffset + dl->IdxBuffer[cmd.IdxOffset + k + j]];
                if (plain(v.uv)) textured = false;
                pmin = ImMin(pmin, v.pos);
                pmax = ImMax(pmax, v.pos);
                tmin = ImMin(tmin, v.uv);
                tmax = ImMax(tmax, v.uv);
            }
            if (!textured) continue;
            // Rows above or below the clip rectangle (a scrolled list) are not labels.
            if (pmax.y <= cmd.ClipRect.y || pmin.y >= cmd.ClipRect.w) continue;
            std::optional<ImWchar> cp;
            // Both triangles of a glyph quad span the whole quad, so the triangle's texture bounds
            // equal the glyph's. An exact U0 and U1 match with the V range inside names the glyph.
            // A glyph ImGui narrowed has shifted coordinates, so it matches nothing and stays
            // without a codepoint.
            auto [first, last] = glyphs.equal_range(tmin.x);
            for (auto it = first; it != last; ++it)
                if (it->second.u1 == tmax.x && it->second.v0 <= tmin.y && tmax.y <= it->second.v1)
                    cp = it->second.codepoint;
            // Without draw data, as from drawn_rows, the unrounded ClipRect is used.
            const ImVec4 clip = dd ? drawn_clip(cmd, *dd) : cmd.ClipRect;
            const bool outside = pmin.x < clip.x - 0.01f || pmax.x > clip.z + 0.01f;
            drawn.push_back(DrawnGlyph{pmin.x, pmax.x, pmin.y, pmax.y, cp, outside || !cp});
        }
    }
    return out;
}

// The lines of glyphs, top to bottom, each in order from the left. A glyph belongs to a
// line whose glyphs it overlaps vertically (a comma or an apostrophe overlaps its letters;
// lines stand apart).
std::vector<std::vector<const DrawnGlyph*>> rows_of(const std::vector<DrawnGlyph>& drawn) {
    // Glyphs are taken top first. Each joins the first row it overlaps by more than 1 unit
    // vertically, and that row's band widens. Example: a glyph at y 10-24 opens a row; a comma at
    // 20-27 overlaps by 4 and joins, widening it to 10-27; a glyph at 30-44 overlaps by -3 and
    // opens a new row. Rows therefore appear top to bottom.
    std::vector<const DrawnGlyph*> order;
    for (const DrawnGlyph& g : drawn) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->y1 < b->y1; });
    struct Row {
        float top, bottom;
        std::vector<const DrawnGlyph*> glyphs;
    };
    std::vector<Row> rows;
    for (const DrawnGlyph* g : order) {
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const Row& r) { return std::min(g->y2, r.bottom) - std::max(g->y1, r.top) > 1.0f; });
        if (it == rows.end()) {
            rows.push_back(Row{g->y1, g->y2, {g}});
        } else {
            it->top = std::min(it->top, g->y1);
            it->bottom = std::max(it->bottom, g->y2);
            it->glyphs.push_back(g);
        }
    }
    std::vector<std::vector<const DrawnGlyph*>> out;
    for (Row& r : rows) {
        std::stable_sort(r.glyphs.begin(), r.glyphs.end(), [](auto* a, auto* b) { return a->x1 < b->x1; });
        out.push_back(std::move(r.glyphs));
    }
    return out;
}

// A line's glyphs as text ("?" for cut ones; blanks draw nothing).
std::string row_text(const std::vector<const DrawnGlyph*>& row) {
    std::string text;
    float last_x = -FLT_MAX;
    for (const DrawnGlyph* o : row) {
        // The two triangles of one glyph share x1 and sit next to each other after the sort, so
        // only the first one is written.
        if (o->x1 == last_x) continue;  // the quad's second triangle
        last_x = o->x1;
        if (!o->codepoint || o->cut) {
            text += '?';
            continue;
        }
        // Five bytes hold the longest UTF-8 sequence plus its terminator.
        char buf[5] = {};
        text += ImTextCharToUtf8(buf, *o->codepoint);
    }
    return text;
}

}  // namespace

// Draw lists whose owner name holds any part in fields are skipped. Each row with a cut glyph is
// reported once, at the first cut glyph's position, together with the whole row's text.
std::vector<std::string> cut_texts(const ImDrawData& dd, const std::vector<std::string_view>& fields) {
    std::vector<std::string> out;
    for (int l = 0; l < dd.CmdListsCount; ++l) {
        const ImDrawList* dl = dd.CmdLists[l];
        const std::string_view owner = dl->_OwnerName ? dl->_OwnerName : "";
        if (std::any_of(fields.begin(), fields.end(), [&](std::string_view f) { return owner.find(f) != owner.npos; }))
            continue;
        for (const std::vector<DrawnGlyph>& drawn : glyphs_of(dl, &dd))
            for (const auto& row : rows_of(drawn))
                for (const DrawnGlyph* g : row)
                    if (g->cut) {
                        // The break stops at the first cut glyph, so a row gives at most one line.
                        out.push_back(fmt::format("{} at ({:.0f}, {:.0f})", row_text(row), g->x1, g->y1));
                        break;
                    }
    }
    return out;
}

// Uses the unrounded ClipRect, since no draw data is passed. within keeps glyphs that overlap it,
// with touching edges excluded.
std::vector<std::string> drawn_rows(const ImDrawList* dl, std::optional<ui::Rect> within) {
    std::vector<std::string> out;
    for (std::vector<DrawnGlyph>& drawn : glyphs_of(dl)) {
        if (within)
            std::erase_if(drawn, [&](const DrawnGlyph& g) {
                return g.x2 <= within->min.x || g.x1 >= within->max.x || g.y2 <= within->min.y || g.y1 >= within->max.y;
            });
        for (const auto& row : rows_of(drawn)) out.push_back(row_text(row));
    }
    return out;
}

// Blanks are removed because they draw no glyphs. A window of up to 16 characters slides across
// the text, and any window found in a row is enough. Example: 17 characters give windows at 0 and
// 1; 16 or fewer are tried whole, once. An empty text is found whenever any row is drawn.
bool draw_list_shows(const ImDrawList* dl, std::string_view text) {
    std::string glyphs(text);
    std::erase(glyphs, ' ');
    constexpr size_t kPart = 16;
    const std::vector<std::string> rows = drawn_rows(dl);
    for (size_t at = 0; at + std::min(kPart, glyphs.size()) <= glyphs.size(); ++at) {
        const std::string part = glyphs.substr(at, kPart);
        for (const std::string& row : rows)
            if (row.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace qm::test
