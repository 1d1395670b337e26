// The native open-file dialog. It blocks the calling thread until the user closes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qm {

// One filter: its name and a file extension without the dot ("Programs", "exe"). None when
// the user cancelled or no dialog is available.
std::optional<std::filesystem::path> open_file_dialog(std::string_view filter_name, std::string_view extension);

}  // namespace qm
