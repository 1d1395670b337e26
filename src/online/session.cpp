// The saved login: session.bin, only ever written protected for this user.
#include <chrono>

#include "settings/config.hpp"
#include "core/fs.hpp"
#include "online/online.hpp"
#include "platform/system.hpp"

namespace qm {

std::filesystem::path session_path() { return settings_dir() / "session.bin"; }

// Every step that fails (no file, no decryption, bad JSON) gives none rather than an error.
std::optional<Session> load_session(int64_t now_unix) {
    auto bytes = read_file(session_path());
    if (!bytes) return std::nullopt;
    auto plain = unprotect_data(*bytes);
    if (!plain) return std::nullopt;
    auto s = session_from_json(*plain);
    if (!s) return std::nullopt;
    // An expired file stays where it is.
    if (now_unix >= s->expires_at) return std::nullopt;
    return std::move(*s);
}

std::optional<Session> load_session() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return load_session(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

Status save_session(const Session& s) {
    // Protection comes first, so a failure there leaves the settings folder and any old file
    // untouched.
    auto protected_bytes = QM_TRY(protect_data(session_to_json(s)));
    QM_TRY_VOID(add_path_context(create_dir_all(settings_dir()), "writing {}", session_path()));
    return add_context(write_file_atomic(session_path(), protected_bytes), "saving login");
}

// A file that could not be removed is ignored.
void delete_session() { (void)remove_file(session_path()); }

}  // namespace qm
