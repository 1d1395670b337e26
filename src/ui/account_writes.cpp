#include "ui/account_writes.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>

#include "snapshots/backup.hpp"
#include "ui/app.hpp"
#include "ui/reports.hpp"
#include "ui/services.hpp"

namespace qm {

namespace {

std::atomic<uint64_t> g_readings{0};

}  // namespace

SnapshotListing read_snapshot_listing() {
    // Numbered under the store's lock, so a higher number is never an older state of the store.
    std::lock_guard lock(snapshot_store_mutex());
    SnapshotListing l;
    l.list = list_snapshots(kCs2GameId);
    l.reading = ++g_readings;
    return l;
}

void take_snapshot_listing(App& app, SnapshotListing listing) {
    if (listing.reading < app.snapshots_reading_) return;
    app.snapshots = std::move(listing.list);
    app.snapshots_reading_ = listing.reading;
}

std::string account_busy_message(const App& app, uint32_t account) {
    return fmt::format("A change to {}'s config is still being written - try again when it finishes.",
                       account_label(app, account));
}

namespace {

// Starts `work` as a write that closing waits for; with `read_list`, the list is read afresh
// when it is done.
void start_write(App& app, std::optional<uint32_t> account, std::string control, std::function<WriteFinish()> work,
                 bool read_list) {
    auto [tx, rx] = Channel<WriteFinish>::make();
    app.account_writes.push_back(AccountWrite{account, std::move(control), std::move(rx)});
    spawn_job<WriteFinish>(std::move(tx), app.repaint, [work = std::move(work), read_list]() -> WriteFinish {
        WriteFinish finish;
        // A failure the work did not expect is its report; the list is still read afterwards,
        // since a failed write may have left a snapshot.
        try {
            finish = work();
        } catch (const std::exception& e) {
            finish = [what = std::string(e.what())](App& a) { toast_error(a, what); };
        }
        // The write's own report never goes with a list that could not be read (memory is
        // short): the window keeps the list it has.
        std::optional<SnapshotListing> listing;
        try {
            if (read_list) listing = read_snapshot_listing();
        } catch (const std::exception&) {
        }
        return [finish = std::move(finish), listing = std::move(listing)](App& a) mutable {
            if (listing) take_snapshot_listing(a, std::move(*listing));
            if (finish) finish(a);
        };
    }, [](std::string what) -> WriteFinish { return [what = std::move(what)](App& a) { toast_error(a, what); }; });
}

}  // namespace

bool start_account_write(App& app, std::optional<uint32_t> account, std::string control,
                         std::function<WriteFinish()> work) {
    if (account) {
        for (const AccountWrite& w : app.account_writes) {
            if (w.account == account) {
                toast_error(app, account_busy_message(app, *account));
                return false;
            }
        }
    }
    start_write(app, account, std::move(control), std::move(work), true);
    return true;
}

bool account_write_running(const App& app, std::string_view control) {
    for (const AccountWrite& w : app.account_writes)
        if (w.control == control) return true;
    return false;
}

void poll_account_writes(App& app) {
    for (size_t i = 0; i < app.account_writes.size();) {
        std::optional<WriteFinish> f = app.account_writes[i].done.try_recv();
        if (!f) {
            ++i;
            continue;
        }
        // Out of the list first: a finish may start the next write for the same account.
        app.account_writes.erase(app.account_writes.begin() + static_cast<std::ptrdiff_t>(i));
        (*f)(app);
    }
}

void wait_for_account_writes(App& app) {
    // A write is never cut short: the files it replaces end whole old or whole new, and the
    // process ends only after the last one.
    for (AccountWrite& w : app.account_writes) {
        if (w.done.try_recv()) continue;
        app.seams.close_waits_for_write();
        while (!w.done.recv_for(std::chrono::seconds(1))) {
        }
    }
    app.account_writes.clear();
}

void start_store_upkeep(App& app, std::function<void()> work) {
    start_write(app, std::nullopt, std::string(), [work = std::move(work)] {
        // Best effort: the next start looks again.
        try {
            work();
        } catch (const std::exception&) {
        }
        return WriteFinish();
    }, false);
}

void refresh_snapshots_later(App& app) {
    start_account_write(app, std::nullopt, std::string(), [] { return WriteFinish(); });
}

}  // namespace qm
