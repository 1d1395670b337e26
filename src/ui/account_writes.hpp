// Writes to an account's files and to the snapshot store run as jobs, never in a frame: a
// restore of thousands of files would hold the window for seconds. One write per account at
// a time; a second one is refused with a message. Closing the window waits for them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/job.hpp"
#include "snapshots/meta.hpp"

namespace qm {

class App;

// What a finished write does on the window's thread: its toast, and what its page takes back.
using WriteFinish = std::function<void(App&)>;

// A write under way.
struct AccountWrite {
    std::optional<uint32_t> account;  // none: the snapshot store only
    std::string control;              // the button that shows it working
    Channel<WriteFinish>::Receiver done;
};

// The store's list with the number of its reading: a later reading replaces an earlier one only.
struct SnapshotListing {
    std::vector<SnapshotEntry> list;
    uint64_t reading = 0;
};
SnapshotListing read_snapshot_listing();
// Takes the listing when it is newer than the one the App shows.
void take_snapshot_listing(App& app, SnapshotListing listing);

// "A change to {}'s config is still being written - try again when it finishes."
std::string account_busy_message(const App& app, uint32_t account);

// Starts `work` on a job thread unless a write for the same account is under way (then the
// error toast says so and nothing starts). The job reads the snapshot list afresh when the
// work is done; the App takes it with the finish. True when started.
bool start_account_write(App& app, std::optional<uint32_t> account, std::string control,
                         std::function<WriteFinish()> work);
// Whether the write started from this control is under way (its button shows it working).
bool account_write_running(const App& app, std::string_view control);
// Every frame: the finishes of the writes that ended, in the order they ended.
void poll_account_writes(App& app);
// On close: waits for every write under way to end; their finishes are not run.
void wait_for_account_writes(App& app);

// Upkeep of the store and the accounts (the start-up's clean-up) on a job that closing waits
// for like a write; it reports nothing and leaves the list as it is.
void start_store_upkeep(App& app, std::function<void()> work);
// The snapshot list read on a job: the store may be held by a write for seconds.
void refresh_snapshots_later(App& app);

}  // namespace qm
