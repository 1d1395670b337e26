#include "ui/pages/configs_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

#include "snapshots/backup.hpp"
#include "core/fs.hpp"
#include "steam/steam.hpp"
#include "ui/account_writes.hpp"
#include "ui/color.hpp"
#include "ui/focus.hpp"
#include "ui/fonts.hpp"
#include "ui/reports.hpp"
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
constexpr auto kSteamRecheck = std::chrono::seconds(2);

const SnapshotEntry* listed_snapshot(const std::vector<SnapshotEntry>& list, std::string_view id) {
    for (const SnapshotEntry& s : list)
        if (s.id == id) return &s;
    return nullptr;
}

// Starts the next reading of the active account and the selected account's folders when
// one is due and none is under way. Both read the disk (the registry, a folder scan), so a
// job thread takes them; take_backup_readings applies the answer.
void update_backup_readings(App& app) {
    ConfigsPage& page = app.configs_page;
    if (page.readings_job) return;
    const Instant t = app.now();
    const bool due = !page.steam_read_at || t - *page.steam_read_at >= kSteamRecheck;
    const std::optional<uint32_t> account = app.config.ui.account;
    if (!due && (!account || page.config_checked_for == account)) return;
    if (due) page.steam_read_at = t;

    // What the card shows now: a frame of its own only when the answer changes it.
    const std::optional<uint32_t> shown_user = page.active_user;
    const std::optional<bool> shown_config =
        page.config_checked_for == account ? std::optional<bool>(page.has_game_config) : std::nullopt;
    auto [tx, rx] = Channel<BackupReadings>::make();
    page.readings_job = std::move(rx);
    spawn_detached([tx, repaint = app.repaint, read_user = due ? app.seams.read_active_steam_user : nullptr,
                    steam_dir = app.steam_dir, game = cs2_game(app), account, shown_user, shown_config] {
        BackupReadings r;
        r.read_user = static_cast<bool>(read_user);
        if (read_user) r.active_user = read_user();
        r.account = account;
        r.has_game_config = account && steam_dir && has_account_config(*steam_dir, game, *account);
        const bool changed = (r.read_user && r.active_user != shown_user) || shown_config != r.has_game_config;
        tx.send(std::move(r));
        if (changed && repaint) repaint->request();
    }, [tx, account, shown_config](std::string) {
        // Nothing new was read: the card keeps what it shows.
        tx.send(BackupReadings{false, std::nullopt, account, shown_config.value_or(false)});
    });
}

// A picker's entries for the App's accounts; choosing one puts its id into `chosen`.
void account_entries(const App& app, std::optional<uint32_t>& chosen) {
    for (size_t i = 0; i < app.accounts.size(); ++i) {
        const SteamAccount& a = app.accounts[i];
        IdScope id(static_cast<int>(i));
        if (selectable_text(steam_account_label(a), chosen == a.account_id)) chosen = a.account_id;
    }
}

// One line of painted text fitted before `max_x`, vertically centred on `cy`.
void paint_line(ImDrawList* dl, FontRef f, float x, float cy, float max_x, ImU32 color, std::string_view text) {
    paint_fitted(dl, f, ImVec2(x, cy - text_size(f, text).y * 0.5f), max_x, color, text);
}

std::string link_text(const App& app, const AutoRestoreLink& link) {
    const SnapshotEntry* s = listed_snapshot(app.snapshots, link.snapshot);
    const std::string name = s ? s->meta.name : fmt::format("{} (missing)", link.snapshot);
    const std::string who = link.account_id ? account_label(app, link.account_id) : "every other account";
    return fmt::format("{} \xE2\x86\x92 {}", name, who);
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
    size_t remove_row = 0;
    bool open_folder = false;
};

float name_row_height() {
    return std::max(text_size(bold_font(11.0f), "Ag").y, text_size(bold_font(9.0f), "AUTO").y + 2.0f);
}

void snapshot_row(App& app, size_t index, SnapshotRequests& req) {
    const SnapshotEntry& s = app.snapshots[index];
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float avail = available_width();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    // Name, with the tag of automatic snapshots in front: the row itself, which the keyboard
    // reaches (and a click or Enter selects) before the row's buttons.
    const float h1 = name_row_height();
    ImVec2 start = cursor();
    ConfigsPage& page = app.configs_page;
    const bool selected = page.selected_snapshot == s.id;
    name_next_item("snapshot");
    const Response row = interact(Rect::from_size(start, ImVec2(avail, h1)), ImGui::GetID("row"), Sense::Click);
    if (row.clicked) page.selected_snapshot = s.id;
    if (selected || row.hovered)
        dl->AddRectFilled(row.rect.min, row.rect.max, ImGui::GetColorU32(selected ? ImGuiCol_Header : ImGuiCol_HeaderHovered));
    float x = start.x;
    if (s.meta.automatic) {
        const float bh = text_size(bold_font(9.0f), "AUTO").y + 2.0f;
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
    RightToLeft buttons(start.x + avail, cy, spacing);
    const Rect del = buttons.take(ImVec2(kRowButtonWidth, kButtonHeight));
    const Rect upd = buttons.take(ImVec2(kRowButtonWidth, kButtonHeight));
    std::optional<Rect> res;
    if (app.configs_page.restore_target) res = buttons.take(ImVec2(kRowButtonWidth, kButtonHeight));
    const std::string info = fmt::format("{} \xC2\xB7 {} \xC2\xB7 {}", s.meta.source_label,
                                         format_local(s.meta.created, "%Y-%m-%d %H:%M"), file_count(s.meta.files));
    paint_line(dl, font_of(Family::Proportional, 10.0f), start.x, cy, buttons.x(), col::kHint, info);

    // A button whose write is under way says so until it ends.
    auto working = [&](std::string_view action, std::string_view idle, std::string_view busy) {
        if (app.account_writes.empty()) return idle;
        return account_write_running(app, snapshot_control(action, s.id)) ? busy : idle;
    };
    // Drawn left to right, the order the keyboard walks them.
    if (res) {
        ImGui::SetCursorScreenPos(res->min);
        if (flat_button(working("restore", "Restore", "Restoring\xE2\x80\xA6"), kRowButtonWidth).clicked) {
            req.restore = s.id;
            req.restore_to = app.configs_page.restore_target;
        }
    }
    ImGui::SetCursorScreenPos(upd.min);
    const Response u = flat_button(working("update", "Update", "Updating\xE2\x80\xA6"), kRowButtonWidth);
    if (u.hovered) tooltip(fmt::format("Re-capture from {}", s.meta.source_label));
    if (u.clicked) req.update = s.id;
    ImGui::SetCursorScreenPos(del.min);
    if (flat_button(working("delete", "Delete", "Deleting\xE2\x80\xA6"), kRowButtonWidth).clicked) {
        req.remove = s.id;
        req.remove_row = index;
    }
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(avail, kButtonHeight));
    two_tone_separator();
}

ImGuiID snapshot_list(App& app, SnapshotRequests& req) {
    const size_t n = app.snapshots.size();
    if (n == 0) return 0;
    const float sp = ImGui::GetStyle().ItemSpacing.y;
    const float row = name_row_height() + sp + kButtonHeight + sp + 7.0f;
    const float content = static_cast<float>(n) * (row + sp) - sp;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("snaps", ImVec2(available_width(), std::min(content, kSnapshotListMaxHeight)), false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NavFlattened);
    ImGui::PopStyleVar();
    // Names are user text: the row number is the id. Only the rows in view are drawn.
    const ImGuiID list = clipped_rows("rows", n, row + sp, [&](size_t i) { snapshot_row(app, i, req); });
    ImGui::EndChild();
    return list;
}

void open_backups_folder(App& app, const GameDef& game) {
    const std::filesystem::path dir = backups_dir(game.id);
    (void)create_dir_all(dir);
    app.seams.open_folder(dir);
}

}  // namespace

void take_backup_readings(App& app) {
    ConfigsPage& page = app.configs_page;
    if (!page.readings_job) return;
    std::optional<BackupReadings> r = page.readings_job->try_recv();
    if (!r) return;
    page.readings_job.reset();
    if (r->read_user) page.active_user = r->active_user;
    // The folders of an account no longer selected say nothing about the one that is.
    if (r->account == app.config.ui.account) {
        page.config_checked_for = r->account;
        page.has_game_config = r->has_game_config;
    }
}

void show_configs_tab(App& app) {
    // An auto-restore of the watcher adds a safety snapshot the list doesn't show yet.
    if (uint64_t n = app.watcher_shared->lock()->auto_restores; n != app.configs_page.auto_restores_seen) {
        app.configs_page.auto_restores_seen = n;
        refresh_snapshots_later(app);
    }
    if (!app.steam_dir) {
        bool retry = false;
        titled_card("Steam", [&] {
            fix_width(available_width());
            label("Steam installation not found.", col::kError);
            retry = flat_button("Retry", 100.0f).clicked;
        });
        if (retry) refresh_steam(app);
        return;
    }
    two_columns(
        app, 0.4f,
        [](App& a) {
            show_backup_card(a);
            show_auto_restore_card(a);
        },
        show_snapshots_card);
}

void show_backup_card(App& app) {
    ConfigsPage& page = app.configs_page;
    update_backup_readings(app);
    bool back_up = false;
    titled_card("Back up", [&] {
        fix_width(available_width());
        label(styled(fmt::format("Logged into Steam: {}", account_label(app, page.active_user)), 10.0f, col::kHint));
        label(styled(fmt::format("Source: {} (header)", account_label(app, app.config.ui.account)), 10.0f, col::kHint));
        // Only once the account's folders were read: an account not read yet has no note.
        if (app.config.ui.account && app.steam_dir && page.config_checked_for == app.config.ui.account &&
            !page.has_game_config)
            label(styled("This account has no CS2 config yet.", 10.5f, col::kError));
        text_field("backup_name", page.backup_name, "snapshot name (optional)", available_width());
        // Enter in the name field backs up, as the button does.
        const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
        back_up = flat_button(account_write_running(app, kBackUpControl) ? "Backing up\xE2\x80\xA6" : "Back up now",
                              std::min(available_width(), kPickerWidth))
                      .clicked ||
                  entered;
        label(styled(fmt::format("Saves your CS2 settings, binds, crosshair and video config "
                                 "(userdata{0}\xE2\x80\xA6{0}730{0}local{0}cfg).",
                                 static_cast<char>(std::filesystem::path::preferred_separator)),
                     10.0f, col::kHint));
    });
    if (back_up) back_up_now(app);
}

void back_up_now(App& app) {
    if (!app.config.ui.account) {
        toast_error(app, "no account selected");
    } else if (!app.steam_dir) {
        toast_error(app, "Steam not found");
    } else {
        const SteamAccount account = find_account(app.accounts, *app.config.ui.account);
        start_account_write(app, account.account_id, std::string(kBackUpControl),
                            [steam = *app.steam_dir, game = cs2_game(app), account, name = app.configs_page.backup_name] {
            Result<SnapshotEntry> r = create_snapshot(steam, game, account, name, false);
            return WriteFinish([r = std::move(r), account, name](App& a) {
                if (!r) {
                    toast_error(a, r.error().display());
                    return;
                }
                // A name typed while the backup ran stays for the next one.
                if (a.configs_page.backup_name == name) a.configs_page.backup_name.clear();
                std::string text = fmt::format("Backed up {} from {} as \"{}\"{}", file_count(r->meta.files),
                                               steam_account_label(account), r->meta.name, skipped_note(r->skipped));
                // A file left out is a file the snapshot cannot give back: that is an error to see.
                if (r->skipped.empty())
                    toast_ok(a, std::move(text));
                else
                    toast_error(a, std::move(text));
            });
        });
        return;
    }
    refresh_snapshots_later(app);
}

void show_auto_restore_card(App& app) {
    const GameDef game = cs2_game(app);
    ConfigsPage& page = app.configs_page;
    AutoRestoreSettings& ar = app.config.auto_restore;
    std::optional<size_t> remove;
    bool link = false;
    titled_card("Auto-restore", [&] {
        fix_width(available_width());
        toggle_chip(ar.enabled, "Restore on Steam account switch");
        label(styled("Skipped while CS2 is running.", 10.0f, col::kHint));
        for (size_t i = 0; i < ar.links.size(); ++i) {
            if (ar.links[i].game_id != game.id) continue;
            IdScope id(static_cast<int>(i));
            if (link_row(link_text(app, ar.links[i]))) remove = i;
        }
        two_tone_separator();

        const float w = std::min(available_width(), kPickerWidth);
        const SnapshotEntry* chosen = page.link_snapshot ? listed_snapshot(app.snapshots, *page.link_snapshot) : nullptr;
        combo("##link_snap", chosen ? chosen->meta.name : std::string("Snapshot\xE2\x80\xA6"), w, [&] {
            for (size_t i = 0; i < app.snapshots.size(); ++i) {
                const SnapshotEntry& s = app.snapshots[i];
                if (s.meta.automatic) continue;
                IdScope id(static_cast<int>(i));
                if (selectable_text(s.meta.name, page.link_snapshot == s.id)) page.link_snapshot = s.id;
            }
        });
        combo("##link_acc", page.link_account ? account_label(app, page.link_account) : "Every other account", w, [&] {
            IdScope scope("accounts");
            if (selectable_text("Every other account", !page.link_account)) page.link_account.reset();
            account_entries(app, page.link_account);
        });
        link = flat_button("Link", w).clicked;
    });
    if (remove) ar.links.erase(ar.links.begin() + static_cast<std::ptrdiff_t>(*remove));
    if (link) link_chosen_snapshot(app, game);
}

bool link_chosen_snapshot(App& app, const GameDef& game) {
    const ConfigsPage& page = app.configs_page;
    if (!page.link_snapshot) return false;
    // A choice whose snapshot has gone (deleted here or outside) shows as "Snapshot…":
    // linking it would add a link that can never restore anything.
    const SnapshotEntry* s = listed_snapshot(app.snapshots, *page.link_snapshot);
    if (!s || s->meta.automatic) return false;
    AutoRestoreLink link{game.id, s->id, page.link_account};
    AutoRestoreSettings& ar = app.config.auto_restore;
    if (contains_auto_restore_link(ar.links, link)) return false;
    ar.links.push_back(std::move(link));
    ar.enabled = true;
    return true;
}

void show_snapshots_card(App& app) {
    const GameDef game = cs2_game(app);
    ConfigsPage& page = app.configs_page;
    if (!page.restore_target) page.restore_target = app.config.ui.account;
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
        combo("##restore_acc", account_label(app, page.restore_target), kRestoreToWidth,
              [&] { account_entries(app, page.restore_target); });
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(
            ImVec2(start.x + avail - kOpenFolderWidth, start.y + std::max(0.0f, (fh - kButtonHeight) * 0.5f)));
        req.open_folder = flat_button("Open folder", kOpenFolderWidth).clicked;
        two_tone_separator();
        if (app.snapshots.empty()) label(styled("No snapshots yet.", 10.0f, col::kHint));
        list = snapshot_list(app, req);
    });

    if (req.open_folder) open_backups_folder(app, game);
    // The rows come from the App's list: looking the id up there costs the frame no walk of the store.
    if (req.update) {
        if (const SnapshotEntry* s = listed_snapshot(app.snapshots, *req.update); s && app.steam_dir)
            start_snapshot_update(app, *s);
    }
    if (req.restore && req.restore_to) {
        const SnapshotEntry* s = listed_snapshot(app.snapshots, *req.restore);
        const uint32_t target = *req.restore_to;
        ask_confirm(app, "Restore snapshot?",
                    fmt::format("Copy \"{}\" over {}'s CS2 config?\n\nTheir current files are backed up first.",
                                s ? s->meta.name : std::string(), account_label(app, target)),
                    "Restore", [id = *req.restore, target](App& a) { run_restore_snapshot(a, id, target); });
    }
    if (req.remove) {
        const SnapshotEntry* s = listed_snapshot(app.snapshots, *req.remove);
        ask_confirm(app, "Delete snapshot?",
                    fmt::format("Permanently delete \"{}\"?", s ? s->meta.name : std::string()), "Delete",
                    [id = *req.remove, list, row = req.remove_row](App& a) {
                        run_delete_snapshot(a, id);
                        // The next row itself, not its Delete button.
                        focus_row(list, row);
                    });
    }
}

std::string snapshot_control(std::string_view action, std::string_view snapshot_id) {
    return fmt::format("{}:{}", action, snapshot_id);
}

void start_snapshot_update(App& app, const SnapshotEntry& listed) {
    if (!app.steam_dir) return;
    start_account_write(app, listed.meta.source_account_id, snapshot_control("update", listed.id),
                        [steam = *app.steam_dir, game = cs2_game(app), id = listed.id] {
        // The store's own entry: the list shown may be older than the store.
        const std::optional<SnapshotEntry> s = find_snapshot(game.id, id);
        if (!s) return WriteFinish();
        Result<CopiedFiles> r = refresh_snapshot(steam, game, *s);
        return WriteFinish([r = std::move(r), name = s->meta.name](App& a) {
            if (!r) {
                toast_error(a, r.error().display());
                return;
            }
            std::string text = fmt::format("Updated \"{}\" ({}){}", name, file_count(r->count), skipped_note(r->skipped));
            if (r->skipped.empty())
                toast_ok(a, std::move(text));
            else
                toast_error(a, std::move(text));
        });
    });
}

void run_restore_snapshot(App& app, const std::string& snapshot_id, uint32_t target_account) {
    start_account_write(app, target_account, snapshot_control("restore", snapshot_id),
                        [steam = app.steam_dir, game = cs2_game(app), snapshot_id,
                         target = find_account(app.accounts, target_account), target_account,
                         is_running = app.seams.is_process_running] {
        std::optional<Result<std::string>> r;
        restore_snapshot_action(steam, game, snapshot_id, target, is_running, [&r](const Result<std::string>& x) { r = x; });
        return WriteFinish([r = std::move(r), target_account](App& a) {
            if (r) toast_result(a, *r);
            // The binds editor holds the selected account's files only; another account's restore
            // leaves them as they were, and reloading would drop the editor's unsaved changes.
            if (a.config.ui.account == target_account) reload_binds(a);
        });
    });
}

void run_delete_snapshot(App& app, const std::string& snapshot_id) {
    // The links go at once, the folder on a job.
    const GameDef game = cs2_game(app);
    forget_snapshot_links(app.config.auto_restore.links, game, snapshot_id);
    start_account_write(app, std::nullopt, snapshot_control("delete", snapshot_id), [game, snapshot_id] {
        std::optional<Result<std::string>> r;
        delete_snapshot_action(game, snapshot_id, [&r](const Result<std::string>& x) { r = x; });
        return WriteFinish([r = std::move(r)](App& a) {
            if (r) toast_result(a, *r);
        });
    });
}

}  // namespace qm
