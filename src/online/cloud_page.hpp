// The Cloud page without its window: the lists and the forms, the jobs that talk to the
// server, and what their results do (a fetched config imported, an upload's payload built).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/job.hpp"
#include "online/online.hpp"
#include "settings/config.hpp"
#include "steam/game_types.hpp"

namespace qm {


// What a fetched config goes into: the live CS2 settings (crosshair, scripts), and the game
// a full config is filed under as a snapshot.
struct CloudImport {
    Cs2Settings& cs2;
    const GameDef& game;
};

// What the Upload card sends, as the rest of the program has it now.
struct UploadSources {
    const Cs2Settings& cs2;
    const KeyBindings& binds;  // the binds editor's
    const std::optional<std::filesystem::path>& steam_dir;
    std::optional<uint32_t> account;  // the selected Steam account
};

// Binds from the cloud replace the binds editor's only after the user agrees.
struct BindsOffer {
    std::string question;
    KeyBindings binds;
};

// What one finished job (or an import) leaves for the window.
struct CloudOutcome {
    std::optional<Result<std::string>> report;
    std::optional<BindsOffer> binds;
    // A full config to save as a snapshot: a write to the snapshot store, which the window
    // runs with its other writes (its busy state, and closing waits for it).
    std::optional<ConfigFull> snapshot;
    // The server refused the session (401): the App signs out; nothing more is taken.
    bool session_rejected = false;
};

struct CloudMsg {
    enum class Kind : uint8_t { Mine, Browse, Get, Upload, Update, Delete };
    Kind kind = Kind::Mine;
    std::variant<std::vector<ConfigSummary>, BrowseResult, ConfigFull, ConfigSummary, Unit> value;
    std::optional<ApiError> error;
    uint32_t page = 0;  // Browse: the page asked for
    uint64_t request = 0;  // Mine and Browse: the list request's number, counted per list
};

// A fetched config by its kind: a crosshair or scripts go into the settings, binds are
// offered, a full config becomes a snapshot. Names, files and texts are the sender's.
CloudOutcome import_config(ConfigFull config, const CloudImport& into);
// A full config saved as a snapshot of `game`: files are written, so the window runs it as a
// write to the store, on a job.
CloudOutcome import_snapshot_config(const ConfigFull& config, const GameDef& game);
// "1023 B", "1.0 KB".
std::string format_config_size(uint64_t size);

class CloudPage {
public:
    CloudPage() : CloudPage(Channel<CloudMsg>::make()) {}

    // The browse filters and the Upload form, edited in place by the window.
    std::string search;
    std::optional<ConfigKind> kind_filter;
    BrowseSort sort = BrowseSort::Newest;
    ConfigKind upload_kind = ConfigKind::Crosshair;
    std::string upload_name;
    std::string upload_description;
    bool upload_public = false;
    // The row chosen in the "My configs" list (a config id).
    std::optional<uint64_t> selected_config;

    // The user's own configs; none until the first list arrives.
    const std::optional<std::vector<ConfigSummary>>& mine() const { return mine_; }
    // The shown page of public configs.
    const std::vector<ConfigSummary>& browsed() const { return browsed_; }
    bool more() const { return more_; }
    uint32_t page() const { return page_; }
    // Requests under way.
    size_t in_flight() const { return in_flight_; }
    // Both lists were asked for since the page was made.
    bool loaded() const { return loaded_; }

    // The first showing asks for both lists; later ones ask nothing.
    void load(const OnlineLink& link);
    void refresh_mine(const OnlineLink& link);
    // A page of public configs by the current search, type and order.
    void browse(const OnlineLink& link, uint32_t page);
    // Downloads a config; its result is imported (take_result).
    void fetch(const OnlineLink& link, uint64_t id);
    void set_public(const OnlineLink& link, uint64_t id, bool is_public);
    void remove(const OnlineLink& link, uint64_t id);
    // The Upload card: the name check, the payload of the chosen kind, then the job. The
    // error says why nothing was sent.
    Status upload(const OnlineLink& link, const UploadSources& from, const GameDef& game);
    // The Upload card's line saying what the chosen kind sends.
    std::string upload_summary(const UploadSources& from, std::string_view account_label) const;

    // One finished job's result applied to the page; none when nothing waits. An upload, a
    // change of sharing or a delete asks for the lists again; a download is imported.
    std::optional<CloudOutcome> take_result(const OnlineLink& link, const CloudImport& into);

private:
    explicit CloudPage(std::pair<Channel<CloudMsg>::Sender, Channel<CloudMsg>::Receiver> ends)
        : sender_(std::move(ends.first)), receiver_(std::move(ends.second)) {}
    template <class F>
    void start(const OnlineLink& link, CloudMsg::Kind kind, uint32_t page, F call);

    Channel<CloudMsg>::Sender sender_;
    Channel<CloudMsg>::Receiver receiver_;
    std::optional<std::vector<ConfigSummary>> mine_;
    std::vector<ConfigSummary> browsed_;
    bool more_ = false;
    uint32_t page_ = 0;
    size_t in_flight_ = 0;
    bool loaded_ = false;
    // The newest list request of each kind: an older reply arriving later is dropped, so a
    // slow answer to an earlier search can't replace the newer one.
    uint64_t mine_request_ = 0;
    uint64_t browse_request_ = 0;
};

}  // namespace qm
