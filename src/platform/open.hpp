// Opening a folder in the file manager and a web address in the browser. The started
// program is let go at once: nothing waits for it and a failure to start it is ignored.
#pragma once

#include <filesystem>
#include <string_view>

namespace qm {

void open_folder(const std::filesystem::path& folder);
void open_url(std::string_view url);

}  // namespace qm
