#include "ui/pages/configs_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

#include "snapshots/backup.hpp"
#include "core/fs.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"
#include "ui/account_writes.hpp"
#include "ui/color.hpp"
#include "ui/focus.hpp"
#include "ui/fonts.hpp"
#include "ui/services.hpp"
#include "ui/tabs.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

constexpr float kPickerWidth = 260.0f;
constexpr float kRestoreToWidth = 220.0f;
constexpr float kOpenFolderWidth = 100.0f;
constexpr float kRowButtonWidth = 70.0f;
constexpr float kRemoveWidth = 22.0f;
constexpr float kButtonHeight = 22.0f;
constexpr float kSnapshotListMaxHeight = 420.0f;
// The rows' buttons stop short of the list's right edge: their outline lies 1 px outside them,
// and the renderer cuts the list at whole pixels, up to 2 px short at a fractional scale.
constexpr float kListEdgeRoom = 4.0f;

// A picker's entries for Steam's accounts; choosing one puts its id into `chosen`.
void account_entries(const std::vector<SteamAccount>& accounts, std::optional<uint32_t>& chosen) {
    for (size_t i = 0; i < accounts.size(); ++i) {
        const SteamAccount& a = accounts[i];
        IdScope id(static_cast<int>(i));
        if (selectable_text(steam_account_label(a), chosen == a.account_id)) chosen = a.account_id;
    }
}

// One line of painted text fitted before `max_x`, vertically centred on `cy`.
void paint_line(ImDrawList* dl, FontRef f, float x, float cy, float max_x, ImU32 color, std::string_view text) {
    paint_fitted(dl, f, ImVec2(x, cy - text_size(f, text).y * 0.5f), max_x, color, text);
}

std::string link_text(const ConfigsNeeds& needs, const PageContext& ctx, const AutoRestoreLink& link) {
    return auto_restore_link_text(link, needs.snapshots,
                                  link.account_id ? ctx.account_label(link.account_id) : "every other account");
}

// A link's row: its text and, at the right end, the remove button; true when that was clicked.
bool link_row(const std::string& text) {
    const FontRef f = font_of(Family::Proportional, 10.5f);
    const float avail = available_width();
    const float text_w = std::max(1.0f, avail - kRemoveWidth - ImGui::GetStyle().ItemSpacing.x);
    const ImVec2 ts = text_size(f, text, text_w);
    const float h = std::max(ts.y, kButtonHeight);
    const ImVec2 start = cursor();
    paint_text(ImGui::GetWindowDrawList(), f, ImVec2(start.x, start.y + (h - ts.y) * 0.5f), col::kLabel, text, text_w);
    ImGui::SetCursorScreenPos(ImVec2(start.x + avail - kRemoveWidth, start.y + (h - kButtonHeight) * 0.5f));
    const bool clicked = flat_button("\xE2\x9C\x95", kRemoveWidth).clicked;
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(avail, h));
    return clicked;
}

// What the user asked of the Snapshots card in one frame.
struct SnapshotRequests {
    std::optional<std::string> update;
    std::optional<std::string> restore;
    std::optional<uint32_t> restore_to;
    std::optional<std::string> remove;
    bool open_folder = false;
};

float name_row_height() {
    return std::max(text_size(bold_font(11.0f), "Ag").y, badge_height("AUTO"));
}

void snapshot_row(ConfigsPage& page, const ConfigsNeeds& needs, const PageContext& ctx, size_t index,
                  SnapshotRequests& req) {
    const SnapshotEntry& s = needs.snapshots[index];
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float avail = available_width();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    // Name, with the tag of automatic snapshots in front: the row itself, which the keyboard
    // reaches (and a click or Enter selects) before the row's buttons.
    const float h1 = name_row_height();
    ImVec2 start = cursor();
    const bool selected = page.selected_snapshot == s.id;
    name_next_item("snapshot");
    const Response row = interact(Rect::from_size(start, ImVec2(avail, h1)), ImGui::GetID("row"), Sense::Click);
    if (row.clicked) page.selected_snapshot = s.id;
    if (selected || row.hovered)
        dl->AddRectFilled(row.rect.min, row.rect.max, ImGui::GetColorU32(selected ? ImGuiCol_Header : ImGuiCol_HeaderHovered));
    float x = start.x;
    if (s.meta.automatic) {
        const float bh = badge_height("AUTO");
        ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (h1 - bh) * 0.5f));
        badge("AUTO", col::kHint);
        x = ImGui::GetItemRectMax().x + spacing;
    }
    paint_line(dl, bold_font(11.0f), x, start.y + h1 * 0.5f, start.x + avail, col::kLabel, s.meta.name);
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(avail, h1));

    // Source, time and count; the buttons from the right end leftwards.
    start = cursor();
    const float cy = start.y + kButtonHeight * 0.5f;
    RightToLeft buttons(start.x + avail - kListEdgeRoom, cy, spacing);
    const Rect del = buttons.take(ImVec2(kRowButtonWidth, kButtonHeight));
    const Rect upd = buttons.take(ImVec2(kRowButtonWidth, kButtonHeight));
    std::optional<Rect> res;
    if (page.restore_target) res = buttons.take(ImVec2(kRowButtonWidth, kButtonHeight));
    const std::string info = fmt::format("{} \xC2\xB7 {} \xC2\xB7 {}", s.meta.source_label,
                                         format_local(s.meta.created, "%Y-%m-%d %H:%M"), file_count(s.meta.files));
    paint_line(dl, font_of(Family::Proportional, 10.0f), start.x, cy, buttons.x(), col::kHint, info);

    // A button whose write is under way says so until it ends.
    auto working = [&](std::string_view action, std::string_view idle, std::string_view busy) {
        return ctx.account_write_running(snapshot_control(action, s.id)) ? busy : idle;
    };
    // Drawn left to right, the order the keyboard walks them.
    if (res) {
        ImGui::SetCursorScreenPos(res->min);
        if (flat_button(working("restore", "Restore", "Restoring\xE2\x80\xA6"), kRowButtonWidth).clicked) {
            req.restore = s.id;
            req.restore_to = page.restore_target;
        }
    }
    ImGui::SetCursorScreenPos(upd.min);
    const Response u = flat_button(working("update", "Update", "Updating\xE2\x80\xA6"), kRowButtonWidth);
    if (u.hovered) tooltip(fmt::format("Re-capture from {}", s.meta.source_label));
    if (u.clicked) req.update = s.id;
    ImGui::SetCursorScreenPos(del.min);
    if (flat_button(working("delete", "Delete", "Deleting\xE2\x80\xA6"), kRowButtonWidth).clicked) {
        req.remove = s.id;
    }
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(avail, kButtonHeight));
    two_tone_separator();
}

ImGuiID snapshot_list(ConfigsPage& page, const ConfigsNeeds& needs, const PageContext& ctx, SnapshotRequests& req) {
    const size_t n = needs.snapshots.size();
    if (n == 0) return 0;
    const float sp = ImGui::GetStyle().ItemSpacing.y;
    const float row = name_row_height() + sp + kButtonHeight + sp + 7.0f;
    const float content = static_cast<float>(n) * (row + sp) - sp;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("snaps", ImVec2(available_width(), std::min(content, kSnapshotListMaxHeight)), false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NavFlattened);
    ImGui::PopStyleVar();
    // A row's ids come from its snapshot's id (an id only, never shown as a label), so that its
    // buttons keep them, and the focus, when a new snapshot joins the list above. Only the
    // rows in view are drawn.
    const ImGuiID list = clipped_rows(
        "rows", n, row + sp, [&](size_t i) { snapshot_row(page, needs, ctx, i, req); },
        [&](size_t i) -> std::string_view { return needs.snapshots[i].id; });
    ImGui::EndChild();
    return list;
}

// What is missing to open it, or in the way of making it, is said.
void open_backups_folder(const ConfigsNeeds& needs, const GameDef& game, PageContext& ctx) {
    const std::filesystem::path dir = backups_dir(game.id);
    Status opened = add_path_context(create_dir_all(dir), "creating {}", dir);
    if (opened) opened = needs.open_folder(dir);
    if (!opened) ctx.toast_error(opened.error().display());
}

// Starts the next reading of the active account and the selected account's folders when
// one is due and none is under way. Both read the disk (the registry, a folder scan), so a
// job thread takes them; the frame applies the answer (ConfigsPage::take_readings).
void update_backup_readings(ConfigsPage& page, const ConfigsNeeds& needs, const PageContext& ctx) {
    // Most frames start nothing: the sources are gathered only when a reading starts.
    if (!page.readings_due(ctx.now(), ctx.selected_account())) return;
    page.start_readings({ctx.now(), ctx.selected_account(), needs.read_active_steam_user, ctx.steam_dir(),
                         ctx.cs2_game(), ctx.repaint()});
}

// A job's report through the toast.
void report(PageContext& ctx, ConfigsReport r) {
    if (r.ok)
        ctx.toast_ok(std::move(r.text));
    else
        ctx.toast_error(std::move(r.text));
}

}  // namespace


void show_configs_tab(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx) {
    // An auto-restore of the watcher adds a safety snapshot the list doesn't show yet.
    if (page.auto_restores_changed(needs.auto_restores)) needs.refresh_snapshots_later();
    if (!ctx.steam_dir()) {
        bool retry = false;
        titled_card("Steam", [&] {
            fix_width(available_width());
            label("Steam installation not found.", col::kError);
            retry = flat_button("Retry", 100.0f).clicked;
        });
        if (retry) needs.refresh_steam();
        return;
    }
    two_columns(
        0.4f,
        [&] {
            show_backup_card(page, needs, ctx);
            show_auto_restore_card(page, needs, ctx);
        },
        [&] { show_snapshots_card(page, needs, ctx); });
}

void show_backup_card(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx) {
    update_backup_readings(page, needs, ctx);
    const std::optional<uint32_t> account = ctx.selected_account();
    bool back_up = false;
    titled_card("Back up", [&] {
        fix_width(available_width());
        label(hint(fmt::format("Logged into Steam: {}", ctx.account_label(page.active_user()))));
        label(hint(fmt::format("Source: {} (header)", ctx.account_label(account))));
        // Only once the account's folders were read: an account not read yet has no note. Its
        // room, what to do included, is there before, so that the field and the button below
        // stay put.
        const bool lacks = ctx.steam_dir() && page.lacks_game_config(account);
        const StyledText note = styled(fmt::format("{} {}", kNoAccountConfig, kNoAccountConfigHint), 10.5f, col::kError);
        status_line(lacks ? note.text : std::string(), note.font, *note.color, std::nullopt, note.text);
        text_field("backup_name", page.backup_name, "snapshot name (optional)", available_width());
        // Enter in the name field backs up, as the button does.
        const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
        back_up = flat_button(ctx.account_write_running(kBackUpControl) ? "Backing up\xE2\x80\xA6" : "Back up now",
                              std::min(available_width(), kPickerWidth))
                      .clicked ||
                  entered;
        label(styled(fmt::format("Saves your CS2 settings, binds, crosshair and video config "
                                 "(userdata{0}\xE2\x80\xA6{0}730{0}local{0}cfg).",
                                 static_cast<char>(std::filesystem::path::preferred_separator)),
                     10.0f, col::kHint));
    });
    if (back_up) back_up_now(page, needs, ctx);
}

void back_up_now(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx) {
    const std::optional<uint32_t> selected = ctx.selected_account();
    if (!selected) {
        ctx.toast_error("no account selected");
    } else if (!ctx.steam_dir()) {
        ctx.toast_error("Steam not found");
    } else {
        const SteamAccount account = find_account(needs.accounts, *selected);
        // The finish runs on the App that holds the page, while it lives.
        ctx.start_account_write(account.account_id, std::string(kBackUpControl),
                                [&page, steam = *ctx.steam_dir(), game = ctx.cs2_game(), account, name = page.backup_name] {
            BackupOutcome done = back_up_account(steam, game, account, name);
            return PageContext::PageAction([&page, done = std::move(done), name](PageContext& c) {
                if (done.made) page.backup_made(name);
                report(c, done.report);
            });
        });
        return;
    }
    needs.refresh_snapshots_later();
}

void show_auto_restore_card(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx) {
    const GameDef game = ctx.cs2_game();
    const std::vector<SnapshotEntry>& snapshots = needs.snapshots;
    AutoRestoreSettings& ar = needs.auto_restore;
    std::optional<size_t> remove;
    bool link = false;
    titled_card("Auto-restore", [&] {
        fix_width(available_width());
        toggle_chip(ar.enabled, "Restore on Steam account switch");
        label(hint("Skipped while CS2 is running."));
        for (size_t i = 0; i < ar.links.size(); ++i) {
            if (ar.links[i].game_id != game.id) continue;
            IdScope id(static_cast<int>(i));
            if (link_row(link_text(needs, ctx, ar.links[i]))) remove = i;
        }
        two_tone_separator();

        const float w = std::min(available_width(), kPickerWidth);
        const SnapshotEntry* chosen = page.link_snapshot ? listed_snapshot(snapshots, *page.link_snapshot) : nullptr;
        combo("##link_snap", chosen ? chosen->meta.name : std::string("Snapshot\xE2\x80\xA6"), w, [&] {
            for (size_t i = 0; i < snapshots.size(); ++i) {
                const SnapshotEntry& s = snapshots[i];
                if (s.meta.automatic) continue;
                IdScope id(static_cast<int>(i));
                if (selectable_text(s.meta.name, page.link_snapshot == s.id)) page.link_snapshot = s.id;
            }
        });
        combo("##link_acc", page.link_account ? ctx.account_label(page.link_account) : "Every other account", w, [&] {
            IdScope scope("accounts");
            if (selectable_text("Every other account", !page.link_account)) page.link_account.reset();
            account_entries(needs.accounts, page.link_account);
        });
        link = flat_button("Link", w).clicked;
    });
    if (remove) ar.links.erase(ar.links.begin() + static_cast<std::ptrdiff_t>(*remove));
    if (link) page.link_chosen(ar, snapshots, game);
}

void show_snapshots_card(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx) {
    const GameDef game = ctx.cs2_game();
    const std::vector<SnapshotEntry>& snapshots = needs.snapshots;
    page.default_restore_target(ctx.selected_account());
    SnapshotRequests req;
    ImGuiID list = 0;
    titled_card("Snapshots", [&] {
        fix_width(available_width());
        const ImVec2 start = cursor();
        const float avail = available_width();
        const float fh = ImGui::GetFrameHeight();
        const FontRef f = body_text();
        const Response l = allocate(ImVec2(text_size(f, "Restore to").x, fh), Sense::Hover, 0);
        paint_line(ImGui::GetWindowDrawList(), f, l.rect.min.x, l.rect.center().y, l.rect.max.x, col::kLabel,
                   "Restore to");
        ImGui::SameLine();
        combo("##restore_acc", ctx.account_label(page.restore_target), kRestoreToWidth,
              [&] { account_entries(needs.accounts, page.restore_target); });
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(
            ImVec2(start.x + avail - kOpenFolderWidth, start.y + std::max(0.0f, (fh - kButtonHeight) * 0.5f)));
        req.open_folder = flat_button("Open folder", kOpenFolderWidth).clicked;
        two_tone_separator();
        if (snapshots.empty()) label(hint("No snapshots yet."));
        list = snapshot_list(page, needs, ctx, req);
    });

    if (req.open_folder) open_backups_folder(needs, game, ctx);
    // The rows come from the shown list: looking the id up there costs the frame no walk of the store.
    if (req.update) {
        if (const SnapshotEntry* s = listed_snapshot(snapshots, *req.update); s && ctx.steam_dir())
            start_snapshot_update(ctx, *s);
    }
    if (req.restore && req.restore_to) {
        const SnapshotEntry* s = listed_snapshot(snapshots, *req.restore);
        const uint32_t target = *req.restore_to;
        ctx.ask_confirm("Restore snapshot?",
                        fmt::format("Copy \"{}\" over {}'s CS2 config?\n\nTheir current files are backed up first.",
                                    s ? s->meta.name : std::string(), ctx.account_label(target)),
                        "Restore", [needs, id = *req.restore, target](PageContext& c) {
                            run_restore_snapshot(needs, c, id, target);
                        });
    }
    if (req.remove) {
        const SnapshotEntry* s = listed_snapshot(snapshots, *req.remove);
        ctx.ask_confirm("Delete snapshot?", fmt::format("Permanently delete \"{}\"?", s ? s->meta.name : std::string()),
                        "Delete",
                        [needs, id = *req.remove, list](PageContext& c) {
                            // The next row itself (else the one before), not its Delete button:
                            // a row keeps its ids, and so the focus, once this one has gone.
                            const std::vector<SnapshotEntry>& listed = needs.snapshots;
                            const auto at = std::find_if(listed.begin(), listed.end(),
                                                         [&](const SnapshotEntry& e) { return e.id == id; });
                            const size_t row = static_cast<size_t>(at - listed.begin());
                            if (row + 1 < listed.size())
                                focus_row(list, row + 1);
                            else if (row > 0 && row < listed.size())
                                focus_row(list, row - 1);
                            run_delete_snapshot(needs, c, id);
                        });
    }
}

void start_snapshot_update(PageContext& ctx, const SnapshotEntry& listed) {
    if (!ctx.steam_dir()) return;
    ctx.start_account_write(listed.meta.source_account_id, snapshot_control("update", listed.id),
                            [steam = *ctx.steam_dir(), game = ctx.cs2_game(), id = listed.id] {
        std::optional<ConfigsReport> r = update_listed_snapshot(steam, game, id);
        if (!r) return PageContext::PageAction();
        return PageContext::PageAction([r = std::move(*r)](PageContext& c) { report(c, r); });
    });
}

void run_restore_snapshot(const ConfigsNeeds& needs, PageContext& ctx, const std::string& snapshot_id,
                          uint32_t target_account) {
    ctx.start_account_write(target_account, snapshot_control("restore", snapshot_id),
                            [steam = ctx.steam_dir(), game = ctx.cs2_game(), snapshot_id,
                             target = find_account(needs.accounts, target_account), target_account,
                             is_running = needs.is_process_running, reload_binds = needs.reload_binds] {
        std::optional<Result<std::string>> r = restore_listed_snapshot(steam, game, snapshot_id, target, is_running);
        return PageContext::PageAction([r = std::move(r), target_account, reload_binds](PageContext& c) {
            if (r) c.toast_result(*r);
            // The binds editor holds the selected account's files only; another account's restore
            // leaves them as they were, and reloading would drop the editor's unsaved changes.
            if (c.selected_account() == target_account) reload_binds();
        });
    });
}

void run_delete_snapshot(const ConfigsNeeds& needs, PageContext& ctx, const std::string& snapshot_id) {
    // The links go at once, the folder on a job.
    const GameDef game = ctx.cs2_game();
    forget_snapshot_links(needs.auto_restore.links, game, snapshot_id);
    ctx.start_account_write(std::nullopt, snapshot_control("delete", snapshot_id), [game, snapshot_id] {
        std::optional<Result<std::string>> r = delete_listed_snapshot(game, snapshot_id);
        return PageContext::PageAction([r = std::move(r)](PageContext& c) {
            if (r) c.toast_result(*r);
        });
    });
}

}  // namespace qm
