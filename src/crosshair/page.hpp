// The Crosshair page's state and what it decides without a window: the import field's rule,
// "Apply in-game", the library's entries and decoded codes, the load from and save to the
// account, the background lists and the preview picture's job. The window keeps only the
// picture's texture. Lives as long as the App; none of it is saved.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/job.hpp"
#include "crosshair/crosshair.hpp"
#include "crosshair/image_decode.hpp"
#include "crosshair/maps.hpp"
#include "platform/file_dialog.hpp"
#include "steam/game_files.hpp"

namespace qm {

inline constexpr std::string_view kCrosshairSaveReason = "Before crosshair change";
inline constexpr std::string_view kCrosshairSaved = "Crosshair saved - it's active next time CS2 starts.";
inline constexpr std::string_view kNoAccountSelected = "no account selected";
inline constexpr std::string_view kNoCrosshairFound =
    "Couldn't find a crosshair code or cl_crosshair commands in that text.";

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

// A picture the image job brought, with the background text it was loaded for.
struct LoadedPreviewImage {
    std::string background;
    PreviewImage image;
};

// Keeps one slot per library entry (`count` of them) and decodes slot `i` again only when
// `code` differs from the code last decoded there, for a list that draws only the rows in
// view: its crosshair.
const std::optional<Crosshair>& library_decode(LibraryDecodes& decodes, size_t count, size_t i, std::string_view code);

class CrosshairPage {
public:
    // The fields and the preview's view, edited in place by the window.
    std::string import_text;
    std::string library_name;
    bool show_commands = false;

    std::array<float, 2> pan{0.0f, 0.0f};  // image pixels
    float zoom = 2.0f;
    float simulated_spread = 0.0f;
    bool firing = false;

    // Seams: the repaint request of the jobs, the open-file dialog, and the picture jobs'
    // decode limits (each job sets its own stop flag).
    Repaint repaint;
    std::function<PickedFile()> pick_image;
    DecodeLimits image_limits;

    // Starts listing the map screenshots and the account's screenshots on a job (once per
    // run) and takes the lists when the job is done.
    void load_background_lists(const std::optional<std::filesystem::path>& steam_dir, std::optional<uint32_t> account);
    // The lists as the job brought them; the job is under way while `lists_loading`.
    const MapList& map_list() const { return map_list_; }
    const std::vector<std::filesystem::path>& user_screenshots() const { return user_screenshots_; }
    bool lists_loading() const { return lists_job_.has_value(); }

    // Takes the image job's message when it came: the picture, or none with the failure kept
    // in `image_error`.
    std::optional<LoadedPreviewImage> take_preview_image();
    // Starts loading the picture of `background` when one is due: an image background whose
    // picture is not `shown`, not loading and not failed before; a map waits for the map list.
    // A job loading another picture is cancelled: its decode stops at its next row and lets go
    // of its memory, and only then does the newest one's decode take its turn.
    void start_preview_image(const std::string& background, bool shown);
    // Whether the preview waits for something before it can show `background`'s picture.
    bool loading(std::string_view background) const;
    // The picture job under way: the background it loads and its stop flag.
    bool image_loading() const { return image_job_.has_value(); }
    const std::string& image_job_key() const { return image_job_key_; }
    const std::shared_ptr<std::atomic<bool>>& image_job_cancel() const { return image_job_cancel_; }
    // The background whose picture failed and the failure text; forgotten when the user
    // chooses a background, so that choosing it again tries again.
    const std::optional<std::pair<std::string, std::string>>& image_error() const { return image_error_; }
    void forget_image_error() { image_error_.reset(); }

    // The library entry `i` of `count` decoded, as library_decode keeps it.
    const std::optional<Crosshair>& library_entry(size_t count, size_t i, std::string_view code) {
        return library_decode(library_decodes_, count, i, code);
    }

private:
    std::optional<Channel<PreviewImageMessage>::Receiver> image_job_;
    std::string image_job_key_;  // the background the running job loads
    std::shared_ptr<std::atomic<bool>> image_job_cancel_;  // set: the running job's decode stops
    std::optional<std::pair<std::string, std::string>> image_error_;
    MapList map_list_;
    std::vector<std::filesystem::path> user_screenshots_;
    bool lists_started_ = false;
    std::optional<Channel<BackgroundLists>::Receiver> lists_job_;
    LibraryDecodes library_decodes_;
};

// The import field's rule: a code (trimmed, "CS…" without spaces) or console commands.
// On success `crosshair` is replaced and the report text given.
Result<std::string> import_crosshair_text(std::string_view text, Crosshair& crosshair);
// "Apply in-game": writes qm_crosshair.cfg into the game's cfg folder, then `copy` puts
// "exec qm_crosshair" on the clipboard.
Result<std::string> apply_crosshair_in_game(const std::optional<std::filesystem::path>& steam_dir,
                                            const Crosshair& crosshair,
                                            const std::function<void(std::string_view)>& copy);
// The name of the library's "Save current" entry: the trimmed name or "Crosshair {n}".
std::string library_entry_name(std::string_view name, size_t library_size);
// At most the first 10 bytes of a code, never cutting a character.
std::string_view code_prefix(std::string_view code);

// The lists job's work: reads the game's archive directory and the account's screenshots.
BackgroundLists list_backgrounds(const std::optional<std::filesystem::path>& steam_dir,
                                 std::optional<uint32_t> account);

// "Load from account": `crosshair` becomes the one in the account's convars; the report
// text or the error. No folder means no account is selected.
Result<std::string> load_crosshair_from_account(const std::optional<std::filesystem::path>& account_cfg_dir,
                                                Crosshair& crosshair);

// What a save reaches outside the page.
struct CrosshairSaveEnv : AccountWriteSeams {
    std::optional<std::filesystem::path> account_cfg_dir;  // none: no account selected
};

// The confirmed "Save to account": refuses while the game runs or without an account, takes
// the safety snapshot, writes the crosshair's convars with every other entry of the file
// kept and refreshes the snapshot list. The text to report, or the error.
Result<std::string> save_crosshair_to_account(const Crosshair& crosshair, const CrosshairSaveEnv& env);

}  // namespace qm
