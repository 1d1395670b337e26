// The Crosshair tab's state in the App: the preview's image and its job, the map and
// screenshot lists and their job, the library's decoded codes, the view (pan, zoom, firing)
// and the cards' fields. Lives as long as
// the App; none of it is saved.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/job.hpp"
#include "crosshair/crosshair.hpp"
#include "crosshair/image_decode.hpp"
#include "crosshair/maps.hpp"
#include "platform/file_dialog.hpp"
#include "ui/gl_texture.hpp"

namespace qm {

// A decoded background picture: width x height x 4 bytes of straight RGBA.
using PreviewImage = DecodedImage;
// The image job's one message: the picture or the error text.
using PreviewImageMessage = std::variant<PreviewImage, std::string>;

struct MapsLoaded {
    std::filesystem::path game_dir;
    std::vector<VpkEntry> entries;
};
// Not listed yet, listed, or the listing's error text.
using MapList = std::variant<std::monostate, MapsLoaded, std::string>;

// The lists job's one message: the map screenshots and the account's own screenshots.
struct BackgroundLists {
    MapList map_list;
    std::vector<std::filesystem::path> user_screenshots;
};

// The library's codes as last decoded and what each gave (none for a code that does not
// decode), so that a frame does not decode every entry again.
struct LibraryDecodes {
    std::vector<std::string> codes;
    std::vector<std::optional<Crosshair>> crosshairs;
};

struct CrosshairPage {
    // The last loaded picture and the background text it belongs to.
    std::optional<std::pair<std::unique_ptr<ui::Texture>, std::string>> background_texture;
    std::optional<Channel<PreviewImageMessage>::Receiver> image_job;
    std::string image_job_key;  // the background the running job loads
    // The background whose picture failed and the failure text.
    std::optional<std::pair<std::string, std::string>> image_error;
    MapList map_list;
    std::vector<std::filesystem::path> user_screenshots;
    bool lists_started = false;
    std::optional<Channel<BackgroundLists>::Receiver> lists_job;
    LibraryDecodes library_decodes;

    std::string import_text;
    std::string library_name;
    bool show_commands = false;

    std::array<float, 2> pan{0.0f, 0.0f};  // image pixels
    float zoom = 2.0f;
    float simulated_spread = 0.0f;
    bool firing = false;

    // Seams: the repaint request for the image job, and the open-file dialog.
    Repaint repaint;
    std::function<PickedFile()> pick_image;
};

}  // namespace qm
