// Opening a folder in the file manager and a web address in the browser. The started
// program is let go at once: nothing waits for it. When there is nothing to start it with,
// the error says what is missing.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace qm {

Status open_folder(const std::filesystem::path& folder);
Status open_url(std::string_view url);

}  // namespace qm
