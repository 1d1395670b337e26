/*
 * Holds the crosshair page's non-drawing work: background lists and preview pictures loaded on
 * worker jobs and collected through channels, importing a crosshair from a share code or console
 * commands, writing it for the game or an account's config, and caching decoded library codes.
 * load_background_lists spawns its job once and polls the channel on later calls.
 * start_preview_image keeps at most one picture job, cancelling the previous one, and
 * take_preview_image collects that job's picture or error, tagged with the background string it
 * was started for. A failed background is remembered, so it is not loaded again.
 */
#include "page.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "crosshair_preview.hpp"
#include "share_code.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"

namespace qm {

namespace {

// Turns a decode result into the message type: the picture itself, or the error's display text.
PreviewImageMessage to_message(Result<PreviewImage> r) {
    if (r) return std::move(*r);
    return r.error().display();
}

}  // namespace

void CrosshairPage::load_background_lists(const std::optional<std::filesystem::path>& steam_dir,
                                          std::optional<uint32_t> account) {
    // The flag makes the job spawn only once; every call, this one included, then just polls the
    // receiver.
    if (!lists_started_) {
        lists_started_ = true;
        // The archive's directory file grows with the game: read it off the GUI thread.
        auto [tx, rx] = Channel<BackgroundLists>::make();
        lists_job_ = std::move(rx);
        // The last callable turns a text into lists whose map list holds that text and whose user
        // screenshots are empty.
        spawn_job<BackgroundLists>(
            std::move(tx), repaint, [steam_dir, account] { return list_backgrounds(steam_dir, account); },
            [](std::string what) { return BackgroundLists{std::move(what), {}}; });
    }
    // Once the lists have arrived the receiver is reset, so later calls return here.
    if (!lists_job_) return;
    if (std::optional<BackgroundLists> lists = lists_job_->try_recv()) {
        map_list_ = std::move(lists->map_list);
        user_screenshots_ = std::move(lists->user_screenshots);
        lists_job_.reset();
    }
}

std::optional<LoadedPreviewImage> CrosshairPage::take_preview_image() {
    // Does not block: it returns nothing while there is no job or its message has not come yet.
    // Once a message arrives, the job is cleared either way.
    if (!image_job_) return std::nullopt;
    std::optional<PreviewImageMessage> msg = image_job_->try_recv();
    if (!msg) return std::nullopt;
    image_job_.reset();
    if (auto* err = std::get_if<std::string>(&*msg)) {
        // The error is kept with its background, so start_preview_image will not retry that same
        // background.
        image_error_ = std::make_pair(image_job_key_, std::move(*err));
        return std::nullopt;
    }
    return LoadedPreviewImage{image_job_key_, std::move(std::get<PreviewImage>(*msg))};
}

void CrosshairPage::start_preview_image(const std::string& bg, bool shown) {
    // Does nothing for a non-image background or for the picture already loading; a new job is
    // started only for a different background.
    if (!is_image_background(bg) || (image_job_ && image_job_key_ == bg)) return;
    // Another picture is wanted now: the one loading stops at its decoder's next row, freeing
    // its memory before the new one takes its turn, and its message goes nowhere.
    if (image_job_) {
        image_job_cancel_->store(true);
        image_job_.reset();
    }
    // When `shown` is set, or this background last failed, no job starts, though any other job has
    // already been cancelled above.
    if (shown || (image_error_ && image_error_->first == bg)) return;

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    DecodeLimits limits = image_limits;
    limits.cancel = cancel.get();
    std::function<PreviewImageMessage()> loader;
    if (bg.starts_with("map:")) {
        const auto* maps = std::get_if<MapsLoaded>(&map_list_);
        // No job starts until the map list has loaded; loading() keeps reporting a wait while the
        // list's job runs.
        if (!maps) return;
        const std::string_view name = std::string_view(bg).substr(4);
        auto it = std::find_if(maps->entries.begin(), maps->entries.end(),
                               [&](const VpkEntry& e) { return e.name == name; });
        if (it == maps->entries.end()) return;
        // `cancel` keeps the flag `limits` points at alive.
        loader = [game_dir = maps->game_dir, entry = *it, cancel, limits]() -> PreviewImageMessage {
            Result<std::string> png = read_vpk_png(game_dir, entry);
            if (!png) return png.error().display();
            return to_message(decode_png(*png, limits));
        };
    } else {
        // Any other image background carries its UTF-8 file path after its first five characters.
        loader = [file = path_from_utf8(std::string_view(bg).substr(5)), cancel, limits]() -> PreviewImageMessage {
            Result<std::string> bytes = read_file(file, kMaxImageFileSize);
            // The file read is capped at kMaxImageFileSize; an error is given the path as context.
            if (!bytes) return add_path_context(std::move(bytes), "reading {}", file).error().display();
            return to_message(decode_png_or_jpeg(*bytes, limits));
        };
    }
    auto [tx, rx] = Channel<PreviewImageMessage>::make();
    image_job_ = std::move(rx);
    image_job_key_ = bg;
    image_job_cancel_ = std::move(cancel);
    // A new picture starts unpanned.
    pan = {0.0f, 0.0f};
    // The last callable turns a text into the error form of the message.
    spawn_job<PreviewImageMessage>(std::move(tx), repaint, std::move(loader),
                                   [](std::string what) -> PreviewImageMessage { return what; });
}

bool CrosshairPage::loading(std::string_view background) const {
    // A map picture also waits for the map list.
    return image_job_.has_value() || (lists_job_.has_value() && background.starts_with("map:"));
}

Result<std::string> import_crosshair_text(std::string_view text, Crosshair& crosshair) {
    const std::string_view t = trim(text);
    // Trimmed text that begins with "CS" and contains no space is treated as a share code;
    // anything else, including text with spaces, is parsed as console commands.
    if (t.size() >= 2 && t.starts_with("CS") && t.find(' ') == std::string_view::npos) {
        Result<DecodedShareCode> d = decode_share_code(t);
        if (!d) return std::move(d).error();
        crosshair = d->crosshair;
        return std::string(d->converted ? "Imported old CS:GO code - converted to pixels approximately, check the preview."
                                        : "Crosshair imported.");
    }
    std::optional<Crosshair> parsed = parse_crosshair_commands(t);
    if (!parsed) return Error(std::string(kNoCrosshairFound));
    crosshair = *parsed;
    return std::string("Crosshair imported from console commands.");
}

Result<std::string> apply_crosshair_in_game(const std::optional<std::filesystem::path>& steam_dir,
                                            const Crosshair& crosshair,
                                            const std::function<void(std::string_view)>& copy) {
    std::optional<std::filesystem::path> cfg;
    if (steam_dir) cfg = find_game_cfg_dir(*steam_dir);
    if (!cfg) return Error("CS2 install folder not found");
    // The cfg file is written first; if that fails, nothing is copied to the clipboard.
    QM_TRY_VOID(write_crosshair_cfg(*cfg, crosshair_cfg_text(crosshair)));
    copy("exec qm_crosshair");
    return std::string("Copied `exec qm_crosshair` - paste it into the CS2 console to apply this crosshair.");
}

std::string library_entry_name(std::string_view name, size_t library_size) {
    std::string n(trim(name));
    // A blank or whitespace-only name is replaced by a numbered one: with 3 entries already in the
    // library, it becomes "Crosshair 4".
    if (n.empty()) n = fmt::format("Crosshair {}", library_size + 1);
    return n;
}

std::string_view code_prefix(std::string_view code) {
    if (code.size() <= 10) return code;
    size_t cut = 10;
    // Back off continuation bytes so no character is split.
    while (cut > 0 && (static_cast<uint8_t>(code[cut]) & 0xC0) == 0x80) --cut;
    return code.substr(0, cut);
}

// Caches one decode per library slot; `i` must be below `count`. resize keeps the slots that
// remain, so a change in count re-decodes only the codes that differ. The returned reference stays
// valid until the next resize.
const std::optional<Crosshair>& library_decode(LibraryDecodes& decodes, size_t count, size_t i, std::string_view code) {
    if (decodes.codes.size() != count) {
        decodes.codes.resize(count);
        decodes.crosshairs.resize(count);
    }
    // A new slot holds "" and nothing, which is also what an empty code decodes to.
    if (decodes.codes[i] != code) {
        decodes.codes[i] = std::string(code);
        Result<DecodedShareCode> d = decode_share_code(code);
        // A code that fails to decode is cached as nothing, so it is not decoded again until its
        // text changes.
        decodes.crosshairs[i] = d ? std::optional<Crosshair>(d->crosshair) : std::nullopt;
    }
    return decodes.crosshairs[i];
}

BackgroundLists list_backgrounds(const std::optional<std::filesystem::path>& steam_dir,
                                 std::optional<uint32_t> account) {
    BackgroundLists out;
    std::optional<std::filesystem::path> cfg;
    if (steam_dir) cfg = find_game_cfg_dir(*steam_dir);
    if (cfg) {
        // The archive lives in the parent of the cfg folder.
        const std::filesystem::path game_dir = game_dir_from_cfg_dir(*cfg);
        Result<std::vector<VpkEntry>> maps = list_map_screenshots(game_dir);
        if (maps)
            out.map_list = MapsLoaded{game_dir, std::move(*maps)};
        else
            out.map_list = maps.error().display();
    } else {
        out.map_list = std::string("CS2 install not found");
    }
    // User screenshots are listed only when both the Steam folder and the account are known; they
    // are looked up under the account's numeric folder in userdata.
    if (steam_dir && account)
        out.user_screenshots = list_user_screenshots(userdata_dir(*steam_dir) / std::to_string(*account));
    return out;
}

namespace {

// Adds the account-files wording to an error; a success passes through unchanged.
template <class T>
Result<T> add_account_words(const std::filesystem::path& account_cfg, Result<T> r) {
    if (!r) return account_files_error(account_cfg, std::move(r).error());
    return r;
}

}  // namespace

Result<std::string> load_crosshair_from_account(const std::optional<std::filesystem::path>& account_cfg_dir,
                                                Crosshair& crosshair) {
    if (!account_cfg_dir) return Error(std::string(kNoAccountSelected));
    const ConvarMap convars = QM_TRY(add_account_words(*account_cfg_dir, read_convars(*account_cfg_dir)));
    crosshair = crosshair_from_convars(convars);
    return std::string("Loaded crosshair from the account's config.");
}

Result<std::string> save_crosshair_to_account(const Crosshair& crosshair, const CrosshairSaveEnv& env) {
    // Nothing is read or written while game_closed reports an error.
    QM_TRY_VOID(env.game_closed());
    if (!env.account_cfg_dir) return Error(std::string(kNoAccountSelected));
    const std::vector<ConvarPair> pairs = crosshair_to_convars(crosshair, true);
    // Every check before the safety snapshot: a refused save leaves none behind.
    const std::string text = QM_TRY(add_account_words(*env.account_cfg_dir, convars_text_with(*env.account_cfg_dir, pairs)));
    QM_TRY_VOID(env.backup(kCrosshairSaveReason));
    // The write comes only after the backup succeeded, and the snapshot list is refreshed only
    // after the write succeeded.
    QM_TRY_VOID(write_game_file(join_path(*env.account_cfg_dir, kConvarsVcfgName), text));
    env.snapshots_changed();
    return std::string(kCrosshairSaved);
}

}  // namespace qm
