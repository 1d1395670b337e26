// The Crosshair tab's state in the App: the page's own state (src/crosshair) and the one
// thing only the window has, the texture of the preview's last loaded picture.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "crosshair/page.hpp"
#include "ui/gl_texture.hpp"

namespace qm {

class CrosshairView {
public:
    CrosshairPage state;

    // The last loaded picture and the background text it belongs to.
    const std::optional<std::pair<std::unique_ptr<ui::Texture>, std::string>>& background_texture() const {
        return background_texture_;
    }
    // The picture of `background`, when it is the one loaded.
    const ui::Texture* texture_for(std::string_view background) const {
        if (background_texture_ && background_texture_->second == background) return background_texture_->first.get();
        return nullptr;
    }
    // Takes a finished picture of the image job into the texture and starts a load of
    // `background`'s picture when one is due.
    void pump_preview_image(const std::string& background) {
        if (std::optional<LoadedPreviewImage> img = state.take_preview_image())
            background_texture_ = std::make_pair(
                std::make_unique<ui::Texture>(img->image.width, img->image.height, img->image.rgba),
                std::move(img->background));
        state.start_preview_image(background, texture_for(background) != nullptr);
    }

private:
    std::optional<std::pair<std::unique_ptr<ui::Texture>, std::string>> background_texture_;
};

}  // namespace qm
