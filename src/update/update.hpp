// Self-update: check, download, install, and the clean-up after an update.
#pragma once

#include <atomic>
#include <functional>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "core/job.hpp"
#include "platform/http.hpp"
#include "update_manifest.hpp"

namespace qm {

inline constexpr size_t kMaxManifestBytes = 1u << 20;
inline constexpr uint64_t kMaxUpdateBytes = 200ull << 20;
// The manifest is small: the whole fetch gets one limit, like an API call.
inline constexpr std::chrono::milliseconds kManifestTimeout{30000};
// A download may take long on a slow line, but one that brings less than 1 KiB a second
// for 30 seconds has stalled or is being trickled, and ends.
inline constexpr RateFloor kDownloadFloor{1024, std::chrono::milliseconds(30000)};

// Bytes of the executable received so far; the install job stores, the GUI loads.
using DownloadProgress = std::shared_ptr<std::atomic<uint64_t>>;

struct UpToDate {};
struct UpdateFailed {
    std::string error;  // the whole chain
};
using CheckOutcome = std::variant<UpToDate, Manifest, UpdateFailed>;

struct CheckFinished {
    CheckOutcome outcome;
    bool manual = false;
};
struct InstallFinished {
    std::optional<std::string> error;  // none: installed
};
using UpdateMsg = std::variant<CheckFinished, InstallFinished>;

// What the update jobs need from outside: the client and the release key.
struct UpdateEnv {
    std::shared_ptr<HttpClient> client;
    std::string public_key_hex{PUBLIC_KEY_HEX};
};

// Up to date (none), or a verified newer manifest.
Result<std::optional<Manifest>> check_for_update(HttpClient& client, const std::string& update_url,
                                                 std::string_view public_key_hex = PUBLIC_KEY_HEX);
Result<std::string> download_update(HttpClient& client, const Manifest& manifest, const DownloadProgress& progress);
// The rename that install_update moves files with; tests put a failing one in its place.
using MoveFile = std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)>;
Status install_update(std::string_view bytes, const std::filesystem::path& exe, const MoveFile& move = rename_path);
Status start_new_version(const std::filesystem::path& exe, std::string_view old_version);
// The old version a new version was started with: "--updated-from=<version>" (the first such
// element of the whole command line), if any.
std::optional<std::string> updated_from_version(const std::vector<std::string>& args);

// "<dir>\app.exe" gives "<dir>\app.exe.old" (the extension replaced by "exe.old").
std::filesystem::path old_exe_path(const std::filesystem::path& exe);
std::filesystem::path new_exe_path(const std::filesystem::path& exe);

// Deletes the file at `old`: up to `attempts` tries, `pause_ms` apart; stops when it is gone.
void remove_old_exe(const std::filesystem::path& old, int attempts = 20, int pause_ms = 500);

// Starts a detached thread that removes the executable left behind by an update.
void spawn_old_exe_cleanup();

}  // namespace qm
