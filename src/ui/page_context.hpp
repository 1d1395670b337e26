// What every page reaches of the window besides its own state: reports and confirmations,
// the writes to accounts, the clock and the frame's measures, and what the window knows of
// Steam (its folder and the selected account), read only. A page's draw function takes its
// own state, the page's own part of the rest when it needs one (a struct of references
// declared beside the draw function, built in ui/page_contexts.cpp) and this, never the App,
// so that what a page can change is written in its signature.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/job.hpp"
#include "settings/config.hpp"
#include "steam/game_files.hpp"
#include "steam/game_types.hpp"

namespace qm {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

class PageContext {
public:
    // What a confirmed action or a finished write does on the window's thread. It sees the
    // context again, never the App; what else it changes is the caller's to capture (pages
    // and their own parts live as long as the App, which runs these).
    using PageAction = std::function<void(PageContext&)>;

    virtual Instant now() const = 0;
    // Asks the window for a frame from a job thread.
    virtual const Repaint& repaint() const = 0;
    // The screen height in pixels (at least 480) and the physical pixels per point this frame.
    virtual float display_height() const = 0;
    virtual float content_scale() const = 0;

    // Reports: one activity-log line and the toast, replacing the current one. A result's
    // error shows its whole chain on one line.
    virtual void toast_ok(std::string text) = 0;
    virtual void toast_error(std::string text) = 0;
    virtual void toast_result(Result<std::string> result) = 0;
    // An error's activity-log line alone, for a failure that shows where it happened.
    virtual void log_error(std::string text) = 0;
    // Queues a confirmation, dropping an earlier one unrun; the action runs at most once.
    virtual void ask_confirm(std::string_view title, std::string message, std::string_view button,
                             PageAction action) = 0;

    // Starts `work` on a job unless a write into the same account is under way (then an
    // error toast says so and false is returned). What `work` returns runs when it is done.
    virtual bool start_account_write(std::optional<uint32_t> account, std::string control,
                                     std::function<PageAction()> work) = 0;
    // Whether the write started from this control is under way (its button shows it working).
    virtual bool account_write_running(std::string_view control) const = 0;
    // A write into the selected account's files, made of copies for a job: the game checked
    // closed, then the safety snapshot.
    virtual AccountWriteSeams account_write_seams() const = 0;

    virtual bool cs2_running() const = 0;
    // The Steam folder, and the account the top bar selects.
    virtual const std::optional<std::filesystem::path>& steam_dir() const = 0;
    virtual std::optional<uint32_t> selected_account() const = 0;
    // The selected account's cfg folder (not tested for existence); none without a Steam
    // folder or a selected account.
    std::optional<std::filesystem::path> selected_account_cfg_dir() const;
    // The account's label; "—" (U+2014) without an id.
    virtual std::string account_label(std::optional<uint32_t> account) const = 0;
    // The "cs2" entry of the settings' games, else the built-in definition.
    virtual GameDef cs2_game() const = 0;

    PageContext() = default;
    PageContext(const PageContext&) = delete;
    PageContext& operator=(const PageContext&) = delete;
    virtual ~PageContext() = default;
};

}  // namespace qm
