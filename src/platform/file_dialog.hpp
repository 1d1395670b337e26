// The native open-file dialog. It blocks the calling thread until the user closes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

// The file the user picked, or none when they cancelled; an error when the system has no
// dialog to show.
using PickedFile = Result<std::optional<std::filesystem::path>>;

// One filter: its name and the file extensions without dots, separated by spaces
// ("Programs", "exe"; "Images", "png jpg jpeg").
PickedFile open_file_dialog(std::string_view filter_name, std::string_view extensions);

// "*.png", "*.jpg" ... for the extensions of a filter.
std::vector<std::string> file_dialog_patterns(std::string_view extensions);

}  // namespace qm
