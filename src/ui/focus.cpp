#include "ui/focus.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {

namespace {

struct Stop {
    ImGuiID id = 0;
    FocusZone zone = FocusZone::Top;
    int group = 0;
    ImGuiID list = 0;  // 0 outside a list
    int row = 0;
    int rows = 0;
    bool tab = true;
    bool sideways = false;
    ImGuiID picture = 0;  // 0 outside a picture
    bool entry = false;   // the picture's stop for Tab when none of it has the focus
    ImRect bb;
};

// Where the focus goes once it is drawn.
struct Target {
    enum class Kind { Id, Row, ZoneStart };
    Kind kind = Kind::Id;
    ImGuiID id = 0;
    ImGuiID list = 0;
    int row = 0;
    bool last = false;  // the row's last control, else its first
    FocusZone zone = FocusZone::Page;
    bool reveal = true;  // shows the focus; else it shows as before
    int frames = 2;      // frames it waits to be drawn
    bool asked = false;  // asked for by a page, for a later frame (not made by this frame's keys)
};

struct State {
    bool active = false;  // between focus_frame_begin and focus_frame_end
    std::vector<Stop> last, now;
    FocusZone zone = FocusZone::Top;
    std::vector<int> groups;
    int group_count = 0;
    ImGuiID list = 0;
    int row = 0, rows = 0;
    size_t row_start = 0;  // index in `now` of the current row's first stop
    bool skip_tab = false;
    ImGuiID picture = 0, picture_entry = 0;
    std::optional<Target> target;
    ImGuiID tab_from = 0, tab_to = 0;  // focus_tab_goes
    ImGuiID entering_page = 0;
    bool took_escape = false;
    // The focus as the last frame left it, for an Escape the toolkit took for leaving a child
    // window or dropping the focus.
    ImGuiID nav_window = 0, nav_id = 0, nav_scope = 0;
    bool nav_hidden = true, popup_open = false;
};
thread_local State s;

bool same_row(const Stop& a, const Stop& b) { return a.list != 0 && a.list == b.list && a.row == b.row; }
bool same_group(const Stop& a, const Stop& b) { return a.zone == b.zone && a.group == b.group; }

std::optional<size_t> index_of(ImGuiID id) {
    if (id == 0) return std::nullopt;
    for (size_t i = 0; i < s.last.size(); ++i)
        if (s.last[i].id == id) return i;
    return std::nullopt;
}

// A picture's one stop on Tab's way: its focused control, else its entry, else its first.
size_t picture_stop(size_t i) {
    const ImGuiID picture = s.last[i].picture;
    if (picture == 0) return i;
    const ImGuiID nav = ImGui::GetCurrentContext()->NavId;
    std::optional<size_t> entry, first;
    for (size_t k = 0; k < s.last.size(); ++k) {
        const Stop& x = s.last[k];
        if (x.picture != picture) continue;
        if (x.id == nav) return k;
        if (x.entry && !entry) entry = k;
        if (!first) first = k;
    }
    return entry ? *entry : first.value_or(i);
}

Target to_stop(size_t i) { return Target{Target::Kind::Id, s.last[picture_stop(i)].id}; }
Target to_row(ImGuiID list, int row, bool last) { return Target{Target::Kind::Row, 0, list, row, last}; }

bool row_drawn(ImGuiID list, int row) {
    return std::any_of(s.last.begin(), s.last.end(), [&](const Stop& x) { return x.list == list && x.row == row; });
}

// The Tab order: the sidebar's open entry, the page, then the top bar.
constexpr FocusZone kTabZones[] = {FocusZone::Sidebar, FocusZone::Page, FocusZone::Top};
int zone_rank(FocusZone z) { return static_cast<int>(std::find(std::begin(kTabZones), std::end(kTabZones), z) - std::begin(kTabZones)); }

std::vector<size_t> tab_order() {
    std::vector<size_t> order;
    for (FocusZone z : kTabZones)
        for (size_t i = 0; i < s.last.size(); ++i)
            if (s.last[i].zone == z && s.last[i].tab && picture_stop(i) == i) order.push_back(i);
    return order;
}

std::optional<Target> tab_step(std::optional<size_t> from, int dir) {
    const std::vector<size_t> order = tab_order();
    if (order.empty()) return std::nullopt;
    if (from) {
        const Stop& c = s.last[*from];
        // Past the rows drawn, the list goes on with rows not drawn yet.
        if (c.list != 0) {
            const size_t next = static_cast<size_t>(static_cast<long>(*from) + dir);
            const bool leaves_row = next >= s.last.size() || !same_row(c, s.last[next]);
            const int r = c.row + dir;
            if (leaves_row && r >= 0 && r < c.rows && !row_drawn(c.list, r)) return to_row(c.list, r, dir < 0);
        }
        const long n = static_cast<long>(order.size());
        const auto at = std::find(order.begin(), order.end(), *from);
        if (at != order.end()) return to_stop(order[static_cast<size_t>(((at - order.begin()) + dir + n) % n)]);
        // A stop off Tab's way (a sidebar entry not open): the next one on it from there.
        auto place = [](size_t i) { return std::pair(zone_rank(s.last[i].zone), i); };
        const auto after = std::find_if(order.begin(), order.end(), [&](size_t i) { return place(i) > place(*from); });
        const long k = after - order.begin();
        return to_stop(order[static_cast<size_t>(((dir > 0 ? k : k - 1) + n) % n)]);
    }
    return to_stop(dir > 0 ? order.front() : order.back());
}

// The first or last stop of the page, for a focus that is nowhere known.
std::optional<Target> page_end(int dir) {
    std::optional<size_t> found;
    for (size_t i = 0; i < s.last.size(); ++i)
        if (s.last[i].zone == FocusZone::Page && (dir < 0 || !found)) found = i;
    if (!found) return tab_step(std::nullopt, dir);
    return to_stop(*found);
}

// The control of the picture nearest on screen in the direction (dx, dy): first those
// that share the focused one's span across that direction, then the nearest ahead, then the
// one whose centre is closest across.
std::optional<Target> picture_step(size_t from, int dx, int dy) {
    const Stop& c = s.last[from];
    const ImRect& a = c.bb;
    std::optional<size_t> best;
    float best_key[3] = {};
    for (size_t i = 0; i < s.last.size(); ++i) {
        const Stop& n = s.last[i];
        if (i == from || n.picture != c.picture) continue;
        const ImRect& b = n.bb;
        const float ahead = dx > 0 ? b.Min.x - a.Max.x : dx < 0 ? a.Min.x - b.Max.x : dy > 0 ? b.Min.y - a.Max.y : a.Min.y - b.Max.y;
        if (ahead < -0.5f) continue;  // not wholly that way
        const float a0 = dx != 0 ? a.Min.y : a.Min.x, a1 = dx != 0 ? a.Max.y : a.Max.x;
        const float b0 = dx != 0 ? b.Min.y : b.Min.x, b1 = dx != 0 ? b.Max.y : b.Max.x;
        const float apart = std::max(0.0f, std::max(a0, b0) - std::min(a1, b1));
        const float key[3] = {apart, ahead, std::fabs((a0 + a1) - (b0 + b1))};
        if (!best || std::lexicographical_compare(key, key + 3, best_key, best_key + 3)) {
            best = i;
            std::copy(key, key + 3, best_key);
        }
    }
    if (!best) return std::nullopt;
    return Target{Target::Kind::Id, s.last[*best].id};
}

// Side by side: the two share some of the screen's height.
bool beside(const Stop& a, const Stop& b) { return std::max(a.bb.Min.y, b.bb.Min.y) < std::min(a.bb.Max.y, b.bb.Max.y); }

// A control of the group with another of the group beside it, next in order.
bool in_row(size_t i) {
    const Stop& c = s.last[i];
    auto next_beside = [&](long k) {
        if (k < 0 || k >= static_cast<long>(s.last.size())) return false;
        const Stop& n = s.last[static_cast<size_t>(k)];
        return same_group(c, n) && n.list == 0 && n.picture == 0 && beside(c, n);
    };
    return next_beside(static_cast<long>(i) - 1) || next_beside(static_cast<long>(i) + 1);
}

// From a control with others beside it (a row, or a wrapped run of buttons): the control of the
// next row that way, in the group, nearest across.
std::optional<Target> row_step(size_t from, int dir) {
    const Stop& c = s.last[from];
    const float at = (c.bb.Min.x + c.bb.Max.x) * 0.5f;
    std::optional<size_t> best;
    float best_off = 0.0f;
    for (long i = static_cast<long>(from) + dir; i >= 0 && i < static_cast<long>(s.last.size()); i += dir) {
        const Stop& n = s.last[static_cast<size_t>(i)];
        if (!same_group(c, n)) break;
        if (beside(c, n)) continue;  // still the focused one's row
        if (best && !beside(s.last[*best], n)) break;  // past the next row
        const float off = std::fabs((n.bb.Min.x + n.bb.Max.x) * 0.5f - at);
        if (!best || off < best_off) {
            best = static_cast<size_t>(i);
            best_off = off;
        }
    }
    if (!best) return std::nullopt;
    return to_stop(*best);
}

// Up and Down (`rows`) leave a row of controls across it; Left and Right outside lists and
// pictures walk the same order along it.
std::optional<Target> vertical_step(size_t from, int dir, bool rows = true) {
    const Stop& c = s.last[from];
    if (c.picture != 0) return picture_step(from, 0, dir);
    if (c.list != 0) {
        const int r = c.row + dir;
        if (r >= 0 && r < c.rows) {
            for (size_t i = 0; i < s.last.size(); ++i)
                if (s.last[i].list == c.list && s.last[i].row == r) return to_stop(i);
            return to_row(c.list, r, false);
        }
        // Out of the list: the control after (or before) it in the card.
        long i = static_cast<long>(from);
        while (i >= 0 && i < static_cast<long>(s.last.size()) && s.last[static_cast<size_t>(i)].list == c.list) i += dir;
        if (i < 0 || i >= static_cast<long>(s.last.size()) || !same_group(c, s.last[static_cast<size_t>(i)]))
            return std::nullopt;
        return to_stop(static_cast<size_t>(i));
    }
    const long i = static_cast<long>(from) + dir;
    if (i < 0 || i >= static_cast<long>(s.last.size())) return std::nullopt;
    const Stop& n = s.last[static_cast<size_t>(i)];
    if (!same_group(c, n)) return std::nullopt;
    // Into a list: its row, not a button at the row's end.
    if (n.list != 0) {
        for (size_t k = 0; k < s.last.size(); ++k)
            if (same_row(s.last[k], n)) return to_stop(k);
    }
    // Where a row of controls is met, Down and Up go across it, to what lies below or above.
    if (rows && n.picture == 0 && (beside(c, n) || in_row(from) || in_row(static_cast<size_t>(i))))
        return row_step(from, dir);
    return to_stop(static_cast<size_t>(i));
}

std::optional<Target> sideways_step(size_t from, int dir) {
    const Stop& c = s.last[from];
    if (c.picture != 0) return picture_step(from, dir, 0);
    if (c.list == 0) return vertical_step(from, dir, false);
    const long i = static_cast<long>(from) + dir;
    if (i < 0 || i >= static_cast<long>(s.last.size()) || !same_row(c, s.last[static_cast<size_t>(i)])) return std::nullopt;
    return to_stop(static_cast<size_t>(i));
}

bool editing_text(const ImGuiContext& g) { return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID; }

// The toolkit takes an Escape with nothing to close for leaving the child window that holds the
// focus (the page's scroll area, a list), or else for dropping the focus: the whole area would
// show the focus, or none would, and the next Tab would start over. The focus stays where it
// was instead.
void keep_focus_on_escape(ImGuiContext& g) {
    ImGuiWindow* was = s.nav_window && !s.popup_open ? ImGui::FindWindowByID(s.nav_window) : nullptr;
    if (!was || s.nav_id == 0) return;
    const bool left_child = g.NavWindow == was->ParentWindow && g.NavId == was->ChildId;
    const bool dropped = g.NavWindow == was && g.NavId == 0;
    if (!left_child && !dropped) return;
    const bool escape = std::any_of(frame_input_events().begin(), frame_input_events().end(),
                                    [](const InputEvent& e) { return e.kind == InputEvent::Kind::Key && e.key == Key::Escape; });
    if (!escape) return;
    ImGui::FocusWindow(was);
    g.NavId = was->NavLastIds[0] = s.nav_id;
    g.NavFocusScopeId = s.nav_scope;
    g.NavDisableHighlight = s.nav_hidden;
}

void take(ImGuiContext& g, const Stop& stop, const ImRect& bb) {
    ImGuiWindow* window = g.CurrentWindow;
    const bool shown = !g.NavDisableHighlight;
    ImGui::SetFocusID(stop.id, window);
    if (s.target->reveal || shown) {
        g.NavDisableHighlight = false;
        g.NavDisableMouseHover = true;
    } else {
        g.NavDisableHighlight = true;
    }
    // A text field is edited as soon as it has the focus (its text selected), as in any dialog.
    if (g.LastItemData.ID == stop.id && (g.LastItemData.InFlags & ImGuiItemFlags_Inputable)) g.NavActivateInputId = stop.id;
    if (!window->InnerClipRect.Contains(bb)) ImGui::ScrollToRect(window, bb, ImGuiScrollFlags_KeepVisibleEdgeY);
    s.target.reset();
}

}  // namespace

void focus_frame_begin() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    s.active = true;
    s.last.swap(s.now);
    s.now.clear();
    s.zone = FocusZone::Top;
    s.groups.clear();
    s.group_count = 0;
    s.list = 0;
    s.skip_tab = false;
    s.entering_page = 0;
    s.took_escape = false;
    s.picture = s.picture_entry = 0;
    if (s.target && s.target->kind != Target::Kind::Row && !s.target->asked) s.target.reset();
    keep_focus_on_escape(g);
    if (g.NavId != s.tab_from) s.tab_from = s.tab_to = 0;

    // While a bind waits for its key, and inside drop-downs and dialogs, the keys are theirs.
    if (!(g.IO.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) || g.OpenPopupStack.Size > 0) return;
    // The toolkit's own moves (by distance on screen) and Tab (text fields only) do nothing.
    if (g.NavMoveSubmitted) ImGui::NavMoveRequestCancel();
    if (g.NavInitRequestFromMove) {
        g.NavInitRequest = g.NavInitRequestFromMove = false;
        g.NavInitResultId = 0;
    }

    for (const InputEvent& e : frame_input_events()) {
        if (e.kind != InputEvent::Kind::Key) continue;
        const bool editing = editing_text(g);
        if (e.key == Key::Escape) {
            if (editing) {
                // Leaves the field with its text as typed; the focus stays on it.
                ImGui::ClearActiveID();
                g.NavDisableHighlight = false;
                s.took_escape = true;
            }
            continue;
        }
        const bool tab = e.key == Key::Tab;
        const bool vertical = e.key == Key::Up || e.key == Key::Down;
        const bool side = e.key == Key::Left || e.key == Key::Right;
        if (!tab && !vertical && !side) continue;
        if (g.IO.KeyCtrl || g.IO.KeyAlt) continue;
        if (!tab && editing) continue;  // the caret's keys
        const std::optional<size_t> at = index_of(g.NavId);
        const int dir = (tab && g.IO.KeyShift) || e.key == Key::Up || e.key == Key::Left ? -1 : 1;
        std::optional<Target> t;
        if (tab) {
            if (editing) ImGui::ClearActiveID();
            if (dir > 0 && s.tab_from != 0 && g.NavId == s.tab_from) {
                t = Target{Target::Kind::Id, s.tab_to};
                s.tab_from = s.tab_to = 0;
            } else {
                t = at ? tab_step(at, dir) : page_end(dir);
            }
        } else if (!at) {
            if (vertical) t = page_end(dir);
        } else if (g.NavDisableHighlight) {
            // The first arrow shows where the focus is; sideways ones belong to the slider
            // under the pointer.
            if (vertical) t = to_stop(*at);
        } else if (vertical) {
            t = vertical_step(*at, dir);
        } else if (s.last[*at].sideways) {
            // The slider takes them.
        } else if (s.last[*at].zone == FocusZone::Sidebar) {
            if (dir > 0) {
                s.entering_page = s.last[*at].id;
                t = Target{Target::Kind::ZoneStart};
            }
        } else {
            t = sideways_step(*at, dir);
        }
        if (!t) continue;
        s.target = *t;
        // A later key of the same frame moves on from there when it is known.
        if (t->kind == Target::Kind::Id) {
            g.NavId = t->id;
            g.NavDisableHighlight = false;
        } else {
            break;
        }
    }
}

void focus_frame_end() {
    if (s.target && --s.target->frames <= 0) s.target.reset();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    s.nav_window = g.NavWindow ? g.NavWindow->ID : 0;
    s.nav_id = g.NavId;
    s.nav_scope = g.NavFocusScopeId;
    s.nav_hidden = g.NavDisableHighlight;
    s.popup_open = g.OpenPopupStack.Size > 0;
    s.active = false;
}

FocusZoneScope::FocusZoneScope(FocusZone zone) : saved_(s.zone) { s.zone = zone; }
FocusZoneScope::~FocusZoneScope() { s.zone = saved_; }

void focus_group_begin() { s.groups.push_back(++s.group_count); }

void focus_group_end() {
    if (!s.groups.empty()) s.groups.pop_back();
}

void focus_picture_begin(ImGuiID id, ImGuiID entry) {
    s.picture = id;
    s.picture_entry = entry;
}

void focus_picture_end() { s.picture = s.picture_entry = 0; }

void focus_skip_tab() { s.skip_tab = true; }

void focus_keeps_sideways() {
    if (!s.now.empty() && s.now.back().id == ImGui::GetItemID()) s.now.back().sideways = true;
}

ImGuiID focus_entering_page() { return s.entering_page; }

bool focus_took_escape() { return s.took_escape; }

namespace {

void ask(Target t, bool show = false) {
    t.reveal = show;
    t.frames = 3;
    t.asked = true;
    s.target = t;
}

}  // namespace

void focus_row(ImGuiID list, size_t row) { ask(to_row(list, static_cast<int>(row), false)); }

void focus_item(ImGuiID id, bool show) { ask(Target{Target::Kind::Id, id}, show); }

void focus_tab_goes(ImGuiID from, ImGuiID to) {
    s.tab_from = from;
    s.tab_to = to;
}

ImGuiID clipped_rows(std::string_view key, size_t count, float row_step, const std::function<void(size_t)>& row,
                     const std::function<std::string_view(size_t)>& row_key) {
    const ImGuiID list = ImGui::GetID(key.data(), key.data() + key.size());
    const int n = static_cast<int>(count);
    int wanted = -1;
    if (s.target && s.target->kind == Target::Kind::Row && s.target->list == list) {
        if (n == 0) {
            s.target.reset();
        } else {
            s.target->row = std::clamp(s.target->row, 0, n - 1);
            wanted = s.target->row;
        }
    }
    ImGuiListClipper clipper;
    clipper.Begin(n, row_step);
    if (wanted >= 0) clipper.ForceDisplayRangeByIndices(wanted, wanted + 1);
    const ImGuiID outer_list = s.list;
    const int outer_row = s.row, outer_rows = s.rows;
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            std::optional<IdScope> id;
            if (row_key)
                id.emplace(row_key(static_cast<size_t>(i)));
            else
                id.emplace(i);
            s.list = list;
            s.row = i;
            s.rows = n;
            s.row_start = s.now.size();
            const float top = cursor().y;
            row(static_cast<size_t>(i));
            // The row's last control, for Shift+Tab coming up from the row below.
            if (s.target && s.target->kind == Target::Kind::Row && s.target->list == list && s.target->row == i &&
                s.target->last && s.now.size() > s.row_start) {
                const Stop stop = s.now.back();
                const ImGuiContext& g = *ImGui::GetCurrentContext();
                const ImRect bb(ImVec2(g.CurrentWindow->WorkRect.Min.x, top), ImVec2(g.CurrentWindow->WorkRect.Max.x, cursor().y));
                take(*ImGui::GetCurrentContext(), stop, bb);
            }
            s.list = outer_list;
            s.row = outer_row;
            s.rows = outer_rows;
        }
    }
    return list;
}

namespace detail {

void focus_item_added(ImGuiContext& g, const ImRect& bb, ImGuiID id) {
    if (!s.active) return;
    ImGuiWindow* window = g.CurrentWindow;
    if (g.LastItemData.ID != id || g.WithinEndChild || id == window->MoveId || window->IsFallbackWindow) return;
    if (g.LastItemData.InFlags & (ImGuiItemFlags_NoNav | ImGuiItemFlags_Disabled)) return;
    if (window->RootWindow->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) return;
    Stop stop;
    stop.id = id;
    stop.zone = s.zone;
    stop.group = s.groups.empty() ? 0 : s.groups.back();
    stop.list = s.list;
    stop.row = s.row;
    stop.rows = s.rows;
    stop.tab = !s.skip_tab;
    stop.picture = s.picture;
    stop.entry = s.picture != 0 && id == s.picture_entry;
    stop.bb = bb;
    s.skip_tab = false;
    s.now.push_back(stop);
    if (!s.target) return;
    const Target& t = *s.target;
    bool hit = false;
    switch (t.kind) {
    case Target::Kind::Id: hit = t.id == id; break;
    case Target::Kind::Row: hit = !t.last && stop.list == t.list && stop.row == t.row && s.now.size() == s.row_start + 1; break;
    case Target::Kind::ZoneStart: hit = stop.zone == t.zone; break;
    }
    if (hit) take(g, stop, bb);
}

}  // namespace detail

}  // namespace qm::ui
