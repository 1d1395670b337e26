// The native open-file dialog for pictures. It blocks until the user chooses or cancels.
#pragma once

#include <filesystem>
#include <optional>

namespace qm::ui {

// A PNG or JPEG file chosen by the user; none when cancelled or when no dialog is available.
std::optional<std::filesystem::path> pick_image_file();

}  // namespace qm::ui
