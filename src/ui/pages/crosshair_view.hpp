// The Crosshair tab's state in the App: the page's own state (src/crosshair) and the one
// thing only the window has, the texture of the preview's last loaded picture.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "crosshair/page.hpp"
#include "ui/gl_texture.hpp"

namespace qm {

struct CrosshairView {
    CrosshairPage state;
    // The last loaded picture and the background text it belongs to.
    std::optional<std::pair<std::unique_ptr<ui::Texture>, std::string>> background_texture;
};

}  // namespace qm
