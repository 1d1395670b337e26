/*
 * Fetches, checks and installs a program update. check_for_update reads the manifest, and only a
 * newer one is verified and returned. download_update then fetches the file the manifest names and
 * checks its size, hash and Windows header. install_update swaps that file in beside the running
 * executable, and start_new_version launches it with the old version on its command line. The
 * started process reads that argument with updated_from_version, and spawn_old_exe_cleanup deletes
 * the set-aside executable in the background.
 */
#include "update.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform/start_process.hpp"

namespace qm {
namespace {

// Every update request gets a 15-second connect limit and a body cap; the two callers then add
// either a total time limit or a rate floor.
HttpRequest update_request(const std::string& url, uint64_t max_body) {
    HttpRequest req;
    req.url = url;
    req.connect_timeout = std::chrono::seconds(15);
    req.max_body = max_body;
    return req;
}

HttpRequest manifest_request(const std::string& url) {
    HttpRequest req = update_request(url, kMaxManifestBytes);
    req.total_timeout = kManifestTimeout;
    return req;
}

// No total limit (a large download may take long), but a server that stops sending or
// trickles would otherwise hold the job forever.
HttpRequest download_request(const std::string& url) {
    HttpRequest req = update_request(url, kMaxUpdateBytes);
    req.rate_floor = kDownloadFloor;
    return req;
}

// A server that answered was reached: what its answer means, and what the user can do. One
// away for now (a gateway says so) is told as the sign-in page tells it.
Error http_status_error(int status, bool download) {
    // This is checked before the 5xx branch, so a status that is_server_away_status accepts gets
    // the shared away text even when it is 500 or above.
    if (is_server_away_status(status)) return Error(server_away_text("update server", status));
    // 404 and 410 mean the address holds nothing. For the manifest the message points at
    // update_url in the config; for the download it points at the server's side.
    if (status == 404 || status == 410)
        return Error(download ? fmt::format("the update server has no file at the address the update names (HTTP {}) - "
                                            "try again later",
                                            status)
                              : fmt::format("the update server has no update information at this address (HTTP {}) - "
                                            "check the update address (update_url in config.toml)",
                                            status));
    if (status >= 500)
        return Error(fmt::format("the update server failed to answer (HTTP {}) - try again later", status));
    // Whatever remains below 500 (for example 401 or 403) is a refusal; only the manifest wording
    // sends the user to the config.
    return Error(download ? fmt::format("the update server refused the download (HTTP {}) - try again later", status)
                          : fmt::format("the update server refused the request (HTTP {}) - check the update address "
                                        "(update_url in config.toml)",
                                        status));
}

}  // namespace

Result<std::optional<Manifest>> check_for_update(HttpClient& client, const std::string& update_url,
                                                 std::string_view public_key_hex) {
    auto reply = client.send(manifest_request(update_url));
    if (!reply.ok()) {
        // An oversize body is the reply's fault, not the connection's: the client's words alone.
        if (is_body_too_long(reply.error())) return std::move(reply.error());
        return std::move(reply.error()).context("couldn't reach the update server");
    }
    // The status is checked before the body is treated as a manifest, so an error page never
    // reaches the parser; any status below 400 counts as an answer.
    if (const int status = reply.value().status; status >= 400) return http_status_error(status, false);
    const std::string& body = reply.value().body;
    if (!is_valid_utf8(body)) return Error("the reply is not valid UTF-8 text");
    auto manifest = parse_manifest(body);
    if (!manifest.ok()) return std::move(manifest.error()).context("update manifest is malformed");
    // An equal or older version, or one that doesn't parse, gives "up to date" without the
    // signature being checked; only a manifest that would be offered is verified. For example,
    // "1.4.0" against a running "1.4.0" returns none.
    if (!is_newer_version(manifest.value().version, kRunningVersion)) return std::optional<Manifest>{};
    QM_TRY_VOID(verify_manifest(manifest.value(), public_key_hex));
    return std::optional<Manifest>(std::move(manifest.value()));
}

Result<std::string> download_update(HttpClient& client, const Manifest& manifest, const DownloadProgress& progress) {
    // This is refused before any request is sent: a signed size above the 200 MiB cap could never
    // arrive, since the reply body is capped at the same number.
    if (manifest.size > kMaxUpdateBytes) return Error("update is unexpectedly large");
    // The callback publishes each byte count to the shared counter, if one was given, so the GUI
    // can read it while the download runs.
    auto reply = client.send(download_request(manifest.url), [&](uint64_t n) {
        if (progress) progress->store(n);
    });
    if (!reply.ok()) return std::move(reply.error()).context("downloading the update failed");
    if (reply.value().status >= 400)
        return http_status_error(reply.value().status, true).context("downloading the update failed");
    std::string bytes = std::move(reply.value().body);
    // The counter ends at the body's length, which is then compared with the signed size.
    if (progress) progress->store(bytes.size());
    if (bytes.size() != manifest.size)
        return Error(fmt::format("downloaded update has the wrong size ({} of {} bytes)", bytes.size(), manifest.size));
    std::string digest = hex_encode(sha256_bytes(bytes));
    // The comparison ignores case, because signed_message lowercases the hash it signs.
    if (!ascii_iequals(digest, manifest.sha256))
        return Error("downloaded update doesn't match its signed hash - refusing to install");
    // A Windows executable starts with the two bytes "MZ"; a body too short to hold them is
    // refused as well.
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return Error("downloaded update is not a Windows program");
    return bytes;
}

std::filesystem::path old_exe_path(const std::filesystem::path& exe) {
    std::filesystem::path p = exe;
    // replace_extension swaps only the last extension, so "app.exe" becomes "app.exe.old", and
    // "app" with no extension also becomes "app.exe.old".
    p.replace_extension("exe.old");
    return p;
}

std::filesystem::path new_exe_path(const std::filesystem::path& exe) {
    std::filesystem::path p = exe;
    p.replace_extension("exe.new");
    return p;
}

Status install_update(std::string_view bytes, const std::filesystem::path& exe, const MoveFile& move) {
    const auto next = new_exe_path(exe);
    const auto old = old_exe_path(exe);
    // A stale one goes first: were it a link, the new program would be written through it.
    (void)remove_file(next);
    // The new program is written beside the running one first, so a failed write leaves the
    // installed executable untouched.
    if (auto w = write_file_atomic(next, bytes); !w.ok())
        return std::move(w.error())
            .context(fmt::format("can't write next to {} - move Quellmark to a folder you can write to", path_display(exe)));
    (void)remove_file(old);
    // The running executable is renamed aside, not overwritten; the file left at the .old path is
    // deleted later by remove_old_exe.
    if (auto r = move(exe, old); !r.ok()) {
        (void)remove_file(next);
        return std::move(r.error()).context("couldn't move the running program aside");
    }
    // If this second move fails, the old executable is moved back. When that succeeds, the
    // original is in place again and the .new file is gone.
    if (auto r = move(next, exe); !r.ok()) {
        (void)remove_file(next);
        if (auto back = move(old, exe); !back.ok())
            // The user must know where the program went, or they have none left to start.
            return std::move(r.error())
                .context(fmt::format("couldn't put the new version in place, nor the old one back ({}) - Quellmark "
                                     "now exists only as {}; rename it to {} to start it",
                                     back.error().display(), path_display(old), path_display(exe.filename())));
        return std::move(r.error()).context("couldn't put the new version in place");
    }
    return {};
}

Status start_new_version(const std::filesystem::path& exe, std::string_view old_version) {
    // The old version travels as one argument, which updated_from_version reads back in the
    // started process.
    auto r = start_process(exe, {fmt::format("--updated-from={}", old_version)});
    if (!r.ok()) return std::move(r.error()).context("couldn't start the new version");
    return {};
}

std::optional<std::string> updated_from_version(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg.starts_with("--updated-from=")) return arg.substr(15);
    return std::nullopt;
}

void remove_old_exe(const std::filesystem::path& old, int attempts, int pause_ms) {
    for (int i = 0; i < attempts; ++i) {
        // A file that is already gone ends the loop at once. With the defaults, 20 tries 500 ms
        // apart give up after about ten seconds.
        if (!path_exists(old)) return;
        if (remove_file(old).ok()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
}

void spawn_old_exe_cleanup() {
    // Without a known executable path there is no .old path to clean.
    auto exe = current_exe_path();
    if (!exe) return;
    // Best effort: a copy left behind is removed at a later start.
    spawn_detached([old = old_exe_path(*exe)] { remove_old_exe(old); }, [](std::string) {});
}

}  // namespace qm
