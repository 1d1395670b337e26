#include "platform/private_file.hpp"

#include "core/fs.hpp"

namespace qm {

// %APPDATA% is the user's own profile folder: its permissions already keep other users out.
std::optional<std::filesystem::path> user_data_dir() {
    auto appdata = env_var("APPDATA");
    if (!appdata || appdata->empty()) return std::nullopt;
    return path_from_utf8(*appdata);
}

Result<bool> create_private_file(const std::filesystem::path& p, std::string_view bytes, bool replace) {
    QM_TRY_VOID(create_dir_all(p.parent_path()));
    if (!replace && path_exists(p)) return false;
    QM_TRY_VOID(write_file_atomic(p, bytes));
    return true;
}

}  // namespace qm
