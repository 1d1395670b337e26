#include "ui/autosave.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <type_traits>

#include <imgui.h>

#include "ui/reports.hpp"
#include "ui/widgets.hpp"

namespace qm {

namespace {

void save_now(App& app, SettingsSaving& saving) {
    if (!app.seams.save_config) return;
    Status s = app.seams.save_config(app.config);
    if (s) {
        saving.dirty = false;
        return;
    }
    // The change stays unsaved: the next change and the shutdown try again.
    toast_error(app, "Saving settings failed: " + s.error().display());
}

// The parts of the settings that grow with the user's data, in the order of SettingsScan's
// positions. Everything else is a few values and short lists, compared whole every frame.
constexpr std::tuple kLongLists{&Cs2Settings::scripts, &Cs2Settings::crosshair_library};
static_assert(std::tuple_size_v<decltype(kLongLists)> == std::tuple_size_v<decltype(SettingsScan::next)>);

template <class M>
constexpr bool is_long_list(M Cs2Settings::*member) {
    return std::apply(
        [&](auto... lists) {
            return (... || [&](auto list) {
                if constexpr (std::is_same_v<decltype(list), M Cs2Settings::*>)
                    return list == member;
                else
                    return false;
            }(lists));
        },
        kLongLists);
}

// Calls f(saved part, live part) for each part of the settings but the long lists, by the
// records' field lists, so that a field added to them is compared and copied alike.
template <class F>
void for_each_short_part(Config& saved, const Config& live, F&& f) {
    for_each_field<Config>([&](const auto& part) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(saved.*part.member)>, Cs2Settings>) {
            for_each_field<Cs2Settings>([&](const auto& field) {
                if (!is_long_list(field.member)) f(saved.cs2.*field.member, live.cs2.*field.member);
            });
        } else {
            f(saved.*part.member, live.*part.member);
        }
    });
}

bool short_parts_equal(Config& saved, const Config& live) {
    bool equal = true;
    for_each_short_part(saved, live, [&](auto& s, const auto& l) { equal = equal && fields_equal(s, l); });
    return equal;
}

void copy_short_parts(Config& saved, const Config& live) {
    for_each_short_part(saved, live, [](auto& s, const auto& l) {
        if (!fields_equal(s, l)) s = l;
    });
}

// Brings `saved` to `live` with the fewest copies: the equal start and end stay, the middle
// between them is replaced. True when anything differed.
template <class T>
bool sync_list(std::vector<T>& saved, const std::vector<T>& live) {
    const size_t shorter = std::min(saved.size(), live.size());
    size_t front = 0;
    while (front < shorter && fields_equal(saved[front], live[front])) ++front;
    if (front == saved.size() && front == live.size()) return false;
    size_t back = 0;
    while (back < shorter - front && fields_equal(saved[saved.size() - 1 - back], live[live.size() - 1 - back])) ++back;
    const size_t old_mid = saved.size() - front - back, new_mid = live.size() - front - back;
    const size_t both = std::min(old_mid, new_mid);
    for (size_t i = front; i < front + both; ++i) saved[i] = live[i];
    const auto at = saved.begin() + static_cast<std::ptrdiff_t>(front + both);
    if (old_mid > new_mid)
        saved.erase(at, at + static_cast<std::ptrdiff_t>(old_mid - new_mid));
    else
        saved.insert(at, live.begin() + static_cast<std::ptrdiff_t>(front + both),
                     live.begin() + static_cast<std::ptrdiff_t>(front + new_mid));
    return true;
}

// Compares `count` entries of two lists of one length from `next` on, going round, and
// copies the ones that differ. True when one did.
template <class T>
bool scan_list(std::vector<T>& saved, const std::vector<T>& live, size_t& next, size_t count) {
    bool changed = false;
    for (size_t k = 0; k < count; ++k) {
        if (next >= live.size()) next = 0;
        if (!fields_equal(saved[next], live[next])) {
            saved[next] = live[next];
            changed = true;
        }
        ++next;
    }
    return changed;
}

// Whether the user could have edited anything in this frame: a key, a click or a wheel step
// (all in the frame's events), or a mouse button held (a drag) or let go. Text that arrives
// without a key (an input method) is left to the scan: the field it edits has taken it by now.
bool frame_had_input() {
    if (!ui::frame_input_events().empty()) return true;
    if (!ImGui::GetCurrentContext()) return false;
    if (ImGui::IsAnyMouseDown()) return true;
    const ImGuiIO& io = ImGui::GetIO();
    return std::any_of(std::begin(io.MouseReleased), std::end(io.MouseReleased), [](bool let_go) { return let_go; });
}

// Finds the changes in the long lists and copies them into `saved`: whole lists after input or
// when a length changed, else a slice of each sized by the time since the last look.
bool sync_long_lists(Config& saved, const Config& live, SettingsScan& scan, Instant now) {
    const bool whole = frame_had_input() || !scan.at;
    const Clock::duration period = kListScanPeriod;
    const Clock::duration since =
        scan.at && now > *scan.at ? std::min<Clock::duration>(now - *scan.at, period) : Clock::duration::zero();
    scan.at = now;
    bool changed = false;
    size_t index = 0;
    std::apply(
        [&](auto... lists) {
            ([&](auto list) {
                auto& s = saved.cs2.*list;
                const auto& l = live.cs2.*list;
                size_t& next = scan.next[index++];
                if (whole || s.size() != l.size()) {
                    changed = sync_list(s, l) || changed;
                    return;
                }
                // The share of the list that this much time is due, rounded up.
                const uint64_t n = l.size(), p = static_cast<uint64_t>(period.count());
                const uint64_t share = (n * static_cast<uint64_t>(since.count()) + p - 1) / p;
                const size_t count = static_cast<size_t>(std::min<uint64_t>(n, std::max<uint64_t>(kListScanAtLeast, share)));
                changed = scan_list(s, l, next, count) || changed;
            }(lists), ...);
        },
        kLongLists);
    return changed;
}

}  // namespace

std::vector<WatcherMsg> watcher_messages(const Config& saved, const Config& live) {
    std::vector<WatcherMsg> out;
    if (saved.vibrance != live.vibrance) out.push_back({WatcherMsg::Vibrance{live.vibrance}});
    // The auto-restore message carries the game list.
    if (saved.auto_restore != live.auto_restore || saved.games != live.games)
        out.push_back({WatcherMsg::AutoRestore{live.auto_restore, live.games}});
    return out;
}

void send_watcher_msg(App& app, WatcherMsg msg) {
    if (app.watcher_tx_) app.watcher_tx_->send(std::move(msg));
}

void autosave(App& app, FrameContext& frame) {
    const Instant now = app.now();
    // The watcher's parts are among the short ones: an unchanged frame compares them once.
    bool changed = false;
    if (!short_parts_equal(app.saving_.saved, app.config)) {
        for (WatcherMsg& m : watcher_messages(app.saving_.saved, app.config)) send_watcher_msg(app, std::move(m));
        copy_short_parts(app.saving_.saved, app.config);
        changed = true;
    }
    if (sync_long_lists(app.saving_.saved, app.config, app.saving_.scan, now)) changed = true;
    if (changed) {
        app.saving_.last_change = now;
        app.saving_.dirty = true;
    }
    if (!app.saving_.last_change) return;
    const Clock::duration elapsed = now > *app.saving_.last_change ? now - *app.saving_.last_change : Clock::duration::zero();
    if (elapsed < kSaveDelay) {
        frame.request_repaint_after(std::chrono::ceil<std::chrono::milliseconds>(kSaveDelay - elapsed));
        return;
    }
    app.saving_.last_change.reset();
    save_now(app, app.saving_);
}

void shutdown_save(App& app) {
    // A change the frames' slices had not reached yet counts too.
    if (!app.saving_.last_change && !app.saving_.dirty && app.saving_.saved == app.config) return;
    app.saving_.last_change.reset();
    save_now(app, app.saving_);
}

}  // namespace qm
