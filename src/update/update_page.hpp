// The update check and install without a window: what the top bar's control and the Misc
// page's Updates card show, the jobs that check and install, and what their results do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/job.hpp"
#include "update/update.hpp"
#include "update/update_manifest.hpp"

namespace qm {

// What the update jobs reach: the client and the release key, the manifest's address, the
// window's repaint, and how the installed version is started.
struct UpdateLink {
    UpdateEnv env;
    std::string update_url;
    Repaint repaint;
    // Starts the installed update with "--updated-from=<old version>".
    std::function<Status(std::string_view old_version)> start_updated_version;
};

// What the finished jobs of one poll leave for the window, in the order they finished.
struct UpdateNews {
    std::vector<Result<std::string>> reports;
    // Failures that show on the card alone (an automatic check's), for the activity list.
    std::vector<std::string> failures;
    // The new version runs: this one closes, still marked as installing.
    bool close = false;
};

class UpdatePage {
public:
    UpdatePage();

    // The newer release the last successful check found (a failed check later keeps it).
    const std::optional<Manifest>& available() const { return available_; }
    // The Updates card's line about the last check.
    const std::optional<std::string>& status() const { return status_; }
    bool checking() const { return checking_; }
    bool installing() const { return installing_; }
    // Bytes of the release received so far while installing.
    uint64_t downloaded() const { return progress_->load(); }

    // Starts the check job unless a check or an install is running. A manual check reports
    // its outcome; an automatic one only sets the status.
    void start_check(const UpdateLink& link, bool manual);
    // Starts the install job of `manifest`: download, verify, swap the executable.
    void start_install(const UpdateLink& link, Manifest manifest);

    // Once per frame: the first call starts the automatic check when `auto_check` asks for
    // it; then every finished job's message is applied. After an installed update the new
    // version is started.
    UpdateNews poll(const UpdateLink& link, bool auto_check);

private:
    explicit UpdatePage(std::pair<Channel<UpdateMsg>::Sender, Channel<UpdateMsg>::Receiver> ends);
    void apply_check(CheckFinished msg, UpdateNews& news);
    void apply_install(const UpdateLink& link, InstallFinished msg, UpdateNews& news);

    Channel<UpdateMsg>::Sender tx_;
    Channel<UpdateMsg>::Receiver rx_;
    std::optional<Manifest> available_;
    std::optional<std::string> status_;
    DownloadProgress progress_;
    bool started_ = false;
    bool checking_ = false;
    bool installing_ = false;

    friend struct UpdatePageTestAccess;  // tests stand in for the page's jobs
};

}  // namespace qm
