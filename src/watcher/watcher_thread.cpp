// The watcher thread: per-program vibrance, the display levels and Steam account switches.
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "snapshots/backup.hpp"
#include "core/text.hpp"
#include "platform/system.hpp"
#include "watcher.hpp"

namespace qm {

// open_backend stays empty where the driver can't exist, and start reports that as NotHere rather
// than as a failure.
WatcherSeams WatcherSeams::system() {
    WatcherSeams s;
    if (vibrance_driver_possible()) s.open_backend = [] { return open_vibrance_backend(); };
    s.foreground = [] { return foreground_process(); };
    s.read_active_steam_user = [] { return qm::read_active_steam_user(); };
    s.find_steam_dir = [] { return qm::find_steam_dir(); };
    s.list_steam_accounts = [](const std::filesystem::path& steam) { return qm::list_steam_accounts(steam); };
    s.now = [] { return std::chrono::steady_clock::now(); };
    s.is_process_running = [](std::string_view exe) { return qm::is_process_running(exe); };
    return s;
}

// Example: 0 or 10 gives 50 ms, and 60000 gives 5000 ms.
std::chrono::milliseconds watcher_poll_interval(uint64_t poll_ms) {
    return std::chrono::milliseconds(std::clamp<uint64_t>(poll_ms, 50, 5000));
}

WatcherRun::WatcherRun(std::shared_ptr<WatcherShared> shared, VibranceSettings vibrance,
                       AutoRestoreSettings auto_restore, std::vector<GameDef> games, WatcherSeams seams)
    : vibrance_(std::move(vibrance)),
      auto_restore_(std::move(auto_restore)),
      games_(std::move(games)),
      shared_(std::move(shared)),
      seams_(std::move(seams)) {}

void WatcherRun::main(const WatcherWait& wait) {
    start();
    loop(wait);
}

// Each shared_->lock() here is a temporary released at the end of its statement. This matters
// because log_activity then locks the same non-recursive mutex.
void WatcherRun::start() {
    if (!seams_.open_backend) {
        shared_->lock()->backend_status = BackendStatus::not_here();
    } else if (Result<std::unique_ptr<VibranceBackend>> opened = seams_.open_backend(); !opened) {
        const std::string text = opened.error().display();
        shared_->lock()->backend_status = BackendStatus::unavailable(text);
        log_activity(shared_, fmt::format("Vibrance unavailable: {}", text));
    } else {
        backend_ = std::move(opened.value());
        const std::string name = backend_->name();
        shared_->lock()->backend_status = BackendStatus::ready(name);
    }
    // The account active at start never triggers an auto-restore.
    last_account_ = seams_.read_active_steam_user();
    applied_.clear();
}

// Displays are read once before the first wait, so the first foreground step has targets. Every
// wake-up, by message or by timeout, runs a foreground step, and check runs once at least
// kWatcherCheckInterval has passed on the monotonic clock. Stop leaves without a further step but
// still resets the levels.
void WatcherRun::loop(const WatcherWait& wait) {
    check();
    auto last_check = seams_.now();
    for (;;) {
        std::optional<WatcherMsg> msg = wait(watcher_poll_interval(vibrance_.poll_ms));
        if (msg) {
            bool stop = false;
            std::visit(
                [&](auto& m) {
                    using M = std::decay_t<decltype(m)>;
                    if constexpr (std::is_same_v<M, WatcherMsg::Vibrance>) {
                        const bool was_enabled = vibrance_.enabled;
                        vibrance_ = std::move(m.settings);
                        // Only the change from enabled to disabled resets. While vibrance is
                        // disabled, foreground_step writes no levels, so nothing raises the
                        // displays again.
                        if (was_enabled && !vibrance_.enabled) reset_levels();
                    } else if constexpr (std::is_same_v<M, WatcherMsg::AutoRestore>) {
                        auto_restore_ = std::move(m.settings);
                        games_ = std::move(m.games);
                    } else {
                        stop = true;
                    }
                },
                msg->value);
            if (stop) break;
        }
        foreground_step();
        if (seams_.now() - last_check >= kWatcherCheckInterval) {
            check();
            last_check = seams_.now();
        }
    }
    reset_levels();
}

// Without a backend or with vibrance off, only the foreground is published. Otherwise every known
// display targets desktop_percent, and the first enabled rule naming the foreground exe raises
// only the display whose name matches its monitor. Example: desktop 50, a rule at 80 on B, and
// displays A and B give {A: 50, B: 80}. The lock is released before logging and before any driver
// call.
void WatcherRun::foreground_step() {
    std::optional<Foreground> fg = seams_.foreground();
    if (!vibrance_.enabled || !backend_) {
        auto state = shared_->lock();
        state->foreground = std::move(fg);
        state->focused.reset();
        return;
    }

    std::map<std::string, uint8_t> targets;
    std::optional<FocusedProgram> new_focus;
    std::optional<FocusedProgram> prev_focus;
    {
        auto state = shared_->lock();
        prev_focus = state->focused;
        for (const DisplayLevel& d : state->displays) targets.emplace(d.name, vibrance_.desktop_percent);
        if (fg) {
            auto rule = std::find_if(vibrance_.rules.begin(), vibrance_.rules.end(), [&](const VibranceRule& r) {
                return r.enabled && ascii_iequals(r.exe, fg->exe);
            });
            // Only the first matching rule counts, even when its monitor is not an NVIDIA one.
            if (rule != vibrance_.rules.end()) {
                for (auto& [name, percent] : targets) {
                    if (ascii_iequals(name, fg->monitor)) {
                        // A hand-edited settings file may ask for more than a display can do.
                        percent = applied_percent(rule->percent);
                        new_focus = FocusedProgram{fg->exe, fg->monitor, percent};
                        break;
                    }
                }
            }
        }
    }

    // Logs only changes: a new or different focused program, or the loss of focus. A program that
    // stays focused logs nothing.
    if (new_focus && new_focus != prev_focus) {
        log_activity(shared_, fmt::format("{} focused on {} \xE2\x86\x92 {}%", new_focus->exe, new_focus->monitor,
                                          new_focus->percent));
    } else if (!new_focus && prev_focus) {
        log_activity(shared_, fmt::format("{} lost focus \xE2\x86\x92 desktop level", prev_focus->exe));
    }

    {
        auto state = shared_->lock();
        state->foreground = std::move(fg);
        state->focused = std::move(new_focus);
    }
    apply_levels(targets);
}

// A display already recorded at its target in applied_ costs no driver call. A failed write leaves
// applied_ untouched, so the next step tries again; the refresh's own status is discarded.
void WatcherRun::apply_levels(const std::map<std::string, uint8_t>& targets) {
    if (!backend_ || targets.empty()) return;
    bool failed = false;
    for (const auto& [name, percent] : targets) {
        auto it = applied_.find(name);
        if (it != applied_.end() && it->second == percent) continue;
        Status s = backend_->set_level(name, percent);
        if (s) {
            applied_[name] = percent;
        } else {
            log_activity(shared_, fmt::format("Setting {} to {}% failed: {}", name, percent, s.error().display()));
            failed = true;
        }
    }
    // A display that went away or got a new handle is found again before the next try.
    if (failed) (void)backend_->refresh_displays();
}

// Only displays this run has changed are reset, and applied_ is emptied afterwards whatever the
// writes returned.
void WatcherRun::reset_levels() {
    std::map<std::string, uint8_t> targets;
    for (const auto& entry : applied_) targets.emplace(entry.first, vibrance_.desktop_percent);
    apply_levels(targets);
    applied_.clear();
}

// The placeholder error is overwritten on both branches. On failure, the shared display list keeps
// its previous contents.
void WatcherRun::check() {
    if (backend_) {
        Result<std::vector<DisplayLevel>> levels = Error("");
        if (Status r = backend_->refresh_displays(); !r) {
            levels = std::move(r).error();
        } else {
            levels = backend_->read_levels();
        }
        if (!levels) {
            log_activity(shared_, fmt::format("Reading displays failed: {}", levels.error().display()));
        } else {
            // A level changed from outside is set again at the next foreground step.
            for (const DisplayLevel& d : *levels) {
                auto it = applied_.find(d.name);
                // Example: 80 % recorded for a display with range 0..100 expects level 60. If the
                // display reads 50, the entry is dropped and the next foreground step writes 60
                // again.
                if (it != applied_.end() && percent_to_level(it->second, d.min, d.max) != d.current) applied_.erase(it);
            }
            // Entries for displays no longer listed are dropped, comparing names byte for byte.
            std::erase_if(applied_, [&](const auto& entry) {
                return std::none_of(levels->begin(), levels->end(),
                                    [&](const DisplayLevel& d) { return d.name == entry.first; });
            });
            shared_->lock()->displays = std::move(levels.value());
        }
    }

    // Only a change is acted on. A new account logs and may auto-restore, a vanished account logs
    // a logout, and the value read in start is the baseline.
    std::optional<uint32_t> account = seams_.read_active_steam_user();
    if (account == last_account_) return;
    last_account_ = account;
    if (account) {
        log_activity(shared_, fmt::format("Steam account changed to {}", *account));
        if (auto_restore_.enabled) auto_restore(*account);
    } else {
        log_activity(shared_, "Steam account logged out");
    }
}

// The target account falls back to just its id when Steam's account list lacks it. A link applies
// when its account id equals the new one or, with no account id, when the snapshot came from a
// different account: a snapshot from account 5 is restored on a switch to 7 but not on a switch to
// 5. The counter rises for failures too, so the window rereads its list after each attempt.
void WatcherRun::auto_restore(uint32_t account_id) {
    std::optional<std::filesystem::path> steam = seams_.find_steam_dir();
    if (!steam) return;
    std::vector<SteamAccount> accounts = seams_.list_steam_accounts(*steam);
    SteamAccount target;
    target.account_id = account_id;
    auto found = std::find_if(accounts.begin(), accounts.end(),
                              [&](const SteamAccount& a) { return a.account_id == account_id; });
    if (found != accounts.end()) target = *found;

    for (const AutoRestoreLink& link : auto_restore_.links) {
        auto game = std::find_if(games_.begin(), games_.end(), [&](const GameDef& g) { return g.id == link.game_id; });
        if (game == games_.end()) continue;
        std::optional<SnapshotEntry> entry = find_snapshot(game->id, link.snapshot);
        if (!entry) {
            log_activity(shared_, fmt::format("Auto-restore: snapshot {} not found", link.snapshot));
            continue;
        }
        const bool applies = link.account_id ? *link.account_id == account_id
                                             : entry->meta.source_account_id != account_id;
        if (!applies) continue;
        Result<CopiedFiles> restored = restore_snapshot(*steam, *game, *entry, target, seams_.is_process_running);
        ++shared_->lock()->auto_restores;
        if (restored) {
            log_activity(shared_, fmt::format("Auto-restored {} \"{}\" to {} ({}){}", game->name, entry->meta.name,
                                              steam_account_label(target), file_count(restored->count),
                                              skipped_note(restored->skipped)));
        } else {
            log_activity(shared_, fmt::format("Auto-restore of {} failed: {}", game->name, restored.error().display()));
        }
    }
}

Watcher::Watcher(Channel<WatcherMsg>::Sender tx, std::shared_ptr<WatcherShared> s)
    : sender(std::move(tx)), shared(std::move(s)) {}

Watcher::~Watcher() { stop_watcher(*this); }

// The thread takes ownership of the run and of the receiving end. The shared pointer is copied
// into the Watcher before it is moved into the run. std::thread signals a failed start with
// std::system_error, which ends the process.
std::unique_ptr<Watcher> spawn_watcher(std::shared_ptr<WatcherShared> shared, VibranceSettings vibrance,
                                       AutoRestoreSettings auto_restore, std::vector<GameDef> games,
                                       WatcherSeams seams) {
    auto [tx, rx] = Channel<WatcherMsg>::make();
    auto watcher = std::make_unique<Watcher>(std::move(tx), shared);
    auto run = std::make_unique<WatcherRun>(std::move(shared), std::move(vibrance), std::move(auto_restore),
                                            std::move(games), std::move(seams));
    try {
        watcher->thread.emplace([run = std::move(run), rx = std::move(rx)] {
            set_current_thread_name("watcher");
            run->main([&rx](std::chrono::milliseconds timeout) { return rx.recv_for(timeout); });
        });
    } catch (const std::system_error&) {
        fatal("spawn watcher thread");
    }
    return watcher;
}

void send_watcher_msg(Watcher& watcher, WatcherMsg message) { watcher.sender.send(std::move(message)); }

// Returns at once when there is no thread, so the destructor does nothing after an explicit stop.
// The join waits until the thread has received Stop and reset the levels.
void stop_watcher(Watcher& watcher) {
    if (!watcher.thread) return;
    watcher.sender.send(WatcherMsg{WatcherMsg::Stop{}});
    if (watcher.thread->joinable()) watcher.thread->join();
    watcher.thread.reset();
}

}  // namespace qm
