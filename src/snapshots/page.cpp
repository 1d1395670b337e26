#include "snapshots/page.hpp"

#include <fmt/format.h>

#include <utility>

#include "snapshots/backup.hpp"

namespace qm {

namespace {

constexpr auto kSteamRecheck = std::chrono::seconds(2);

// A report that is an error when the job had to leave files out: a file left out is a file
// the snapshot cannot give back.
ConfigsReport report_skipped(std::string text, const std::vector<std::string>& skipped) {
    return {std::move(text) + skipped_note(skipped), skipped.empty()};
}

std::optional<Result<std::string>> only_report(const std::function<void(const SnapshotReport&)>& action) {
    std::optional<Result<std::string>> r;
    action([&r](const Result<std::string>& x) { r = x; });
    return r;
}

}  // namespace

std::string snapshot_control(std::string_view action, std::string_view snapshot_id) {
    return fmt::format("{}:{}", action, snapshot_id);
}

const SnapshotEntry* listed_snapshot(const std::vector<SnapshotEntry>& list, std::string_view id) {
    for (const SnapshotEntry& s : list)
        if (s.id == id) return &s;
    return nullptr;
}

std::string auto_restore_link_text(const AutoRestoreLink& link, const std::vector<SnapshotEntry>& list,
                                   std::string_view account) {
    const SnapshotEntry* s = listed_snapshot(list, link.snapshot);
    const std::string name = s ? s->meta.name : fmt::format("{} (missing)", link.snapshot);
    return fmt::format("{} \xE2\x86\x92 {}", name, account);
}

BackupOutcome back_up_account(const std::filesystem::path& steam_dir, const GameDef& game,
                              const SteamAccount& account, const std::string& name) {
    Result<SnapshotEntry> r = create_snapshot(steam_dir, game, account, name, false);
    if (!r) return {{r.error().display(), false}, false};
    return {report_skipped(fmt::format("Backed up {} from {} as \"{}\"", file_count(r->meta.files),
                                       steam_account_label(account), r->meta.name),
                           r->skipped),
            true};
}

std::optional<ConfigsReport> update_listed_snapshot(const std::filesystem::path& steam_dir, const GameDef& game,
                                                    std::string_view snapshot_id) {
    // The store's own entry: the list shown may be older than the store.
    const std::optional<SnapshotEntry> s = find_snapshot(game.id, snapshot_id);
    if (!s) return std::nullopt;
    Result<CopiedFiles> r = refresh_snapshot(steam_dir, game, *s);
    if (!r) return ConfigsReport{r.error().display(), false};
    return report_skipped(fmt::format("Updated \"{}\" ({})", s->meta.name, file_count(r->count)), r->skipped);
}

std::optional<Result<std::string>> restore_listed_snapshot(const std::optional<std::filesystem::path>& steam_dir,
                                                           const GameDef& game, std::string_view snapshot_id,
                                                           const SteamAccount& target, const ProcessProbe& is_running) {
    return only_report([&](const SnapshotReport& report) {
        restore_snapshot_action(steam_dir, game, snapshot_id, target, is_running, report);
    });
}

std::optional<Result<std::string>> delete_listed_snapshot(const GameDef& game, std::string_view snapshot_id) {
    return only_report([&](const SnapshotReport& report) { delete_snapshot_action(game, snapshot_id, report); });
}

bool ConfigsPage::readings_due(std::chrono::steady_clock::time_point now, std::optional<uint32_t> account) const {
    if (readings_job_) return false;
    return steam_reading_due(now) || (account && config_asked_for_ != account);
}

bool ConfigsPage::steam_reading_due(std::chrono::steady_clock::time_point now) const {
    return !steam_read_at_ || now - *steam_read_at_ >= kSteamRecheck;
}

void ConfigsPage::start_readings(const BackupReadingSources& from) {
    if (!readings_due(from.now, from.account)) return;
    const bool due = steam_reading_due(from.now);
    const std::optional<uint32_t> account = from.account;
    if (due) steam_read_at_ = from.now;
    config_asked_for_ = account;

    // What the card shows now: a frame of its own only when the answer changes it.
    const std::optional<uint32_t> shown_user = active_user_;
    const std::optional<bool> shown_config =
        config_checked_for_ == account ? std::optional<bool>(has_game_config_) : std::nullopt;
    auto [sender, rx] = Channel<BackupReadings>::make();
    readings_job_ = std::move(rx);
    // A variable of its own: a structured binding can't be captured by every compiler here.
    Channel<BackupReadings>::Sender tx = std::move(sender);
    spawn_detached([tx, repaint = from.repaint, read_user = due ? from.read_active_user : nullptr,
                    steam_dir = from.steam_dir, game = from.game, account, shown_user, shown_config] {
        BackupReadings r;
        r.read_user = static_cast<bool>(read_user);
        if (read_user) r.active_user = read_user();
        r.account = account;
        r.has_game_config = account && steam_dir && has_account_config(*steam_dir, game, *account);
        const bool changed = (r.read_user && r.active_user != shown_user) || shown_config != r.has_game_config;
        tx.send(std::move(r));
        if (changed && repaint) repaint->request();
    }, [tx, account, shown_config](std::string) {
        // Nothing new was read: the card keeps what it shows (an account never read stays unread).
        tx.send(BackupReadings{false, std::nullopt, shown_config ? account : std::nullopt, shown_config.value_or(false)});
    });
}

void ConfigsPage::take_readings(std::optional<uint32_t> selected) {
    if (!readings_job_) return;
    std::optional<BackupReadings> r = readings_job_->try_recv();
    if (!r) return;
    readings_job_.reset();
    if (r->read_user) active_user_ = r->active_user;
    // The folders of an account no longer selected say nothing about the one that is.
    if (r->account == selected) {
        config_checked_for_ = r->account;
        has_game_config_ = r->has_game_config;
    }
}

bool ConfigsPage::auto_restores_changed(uint64_t count) {
    if (count == auto_restores_seen_) return false;
    auto_restores_seen_ = count;
    return true;
}

bool ConfigsPage::link_chosen(AutoRestoreSettings& auto_restore, const std::vector<SnapshotEntry>& listed,
                              const GameDef& game) const {
    if (!link_snapshot) return false;
    // A choice whose snapshot has gone (deleted here or outside) shows as "Snapshot…":
    // linking it would add a link that can never restore anything.
    const SnapshotEntry* s = listed_snapshot(listed, *link_snapshot);
    if (!s || s->meta.automatic) return false;
    AutoRestoreLink link{game.id, s->id, link_account};
    if (contains_auto_restore_link(auto_restore.links, link)) return false;
    auto_restore.links.push_back(std::move(link));
    auto_restore.enabled = true;
    return true;
}

}  // namespace qm
