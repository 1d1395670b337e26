// The native open-file dialog. It blocks the calling thread until the user closes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One filter: its name and the file extensions without dots, separated by spaces
// ("Programs", "exe"; "Images", "png jpg jpeg"). None when the user cancelled or no dialog
// is available.
std::optional<std::filesystem::path> open_file_dialog(std::string_view filter_name, std::string_view extensions);

// "*.png", "*.jpg" ... for the extensions of a filter.
std::vector<std::string> file_dialog_patterns(std::string_view extensions);

}  // namespace qm
