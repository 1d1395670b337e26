/*
 * Runs the Cloud page's server traffic and turns each reply into a CloudOutcome for the window.
 * Every starter (refresh_mine, browse, fetch, set_public, remove, upload) goes through start.
 * start counts one more request in flight, numbers list requests, and spawns a job that sends
 * exactly one CloudMsg over the page's own channel. take_result drains one message per call and
 * drops list replies that a newer request has superseded. After an upload, a sharing change or a
 * delete it asks for the lists again, and it hands a fetched config to import_config by its kind.
 * A full config comes back as a snapshot outcome, which the window later writes through
 * import_snapshot_config.
 */
#include "online/cloud_page.hpp"

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "binds/binds.hpp"
#include "core/text.hpp"
#include "crosshair/share_code.hpp"
#include "scripts/scripts.hpp"
#include "snapshots/backup.hpp"

namespace qm {

using nlohmann::json;

// Below 1024 the byte count is exact; from 1024 up it is divided by 1024 with one decimal, so 1536
// gives "1.5 KB" and 2097152 gives "2048.0 KB", since there is no larger unit.
std::string format_config_size(uint64_t size) {
    if (size < 1024) return fmt::format("{} B", size);
    return fmt::format("{:.1f} KB", static_cast<double>(size) / 1024.0);
}

// config is taken by value so the snapshot branch can move it into the outcome. fail and ok set
// report and return a copy of out, while the binds and snapshot branches return out with no report
// at all.
CloudOutcome import_config(ConfigFull config, const CloudImport& into) {
    CloudOutcome out;
    auto fail = [&](std::string text) {
        out.report = Error(std::move(text));
        return out;
    };
    auto ok = [&](std::string text) {
        out.report = std::move(text);
        return out;
    };
    const ConfigSummary& c = config.summary;
    const std::string author = c.author.value_or("unknown");
    const json& payload = config.payload;
    // Yields a pointer to a top-level payload field, or null when the payload is not an object or
    // lacks the field, so a malformed payload ends in each branch's "has no ..." failure.
    auto member = [&](const char* name) -> const json* {
        if (!payload.is_object()) return nullptr;
        auto it = payload.find(name);
        return it == payload.end() ? nullptr : &*it;
    };
    // Only the crosshair is replaced, and only after decoding succeeds; a bad code leaves the
    // settings untouched.
    if (c.kind == "crosshair") {
        const json* code = member("code");
        if (!code || !code->is_string()) return fail("config has no crosshair code");
        auto decoded = decode_share_code(code->get<std::string>());
        if (!decoded) return fail(decoded.error().display());
        into.cs2.crosshair = decoded->crosshair;
        return ok(fmt::format("Loaded crosshair \"{}\" by {} into the Crosshair tab.", c.name, author));
    }
    if (c.kind == "binds") {
        const json* binds = member("binds");
        if (!binds || !binds->is_object()) return fail("config has no binds");
        // Entries that binding_from_json_entry rejects are skipped without a word, and a later
        // entry for the same key overwrites an earlier one, so the key count in the question is
        // taken after both.
        KeyBindings entries;
        for (const auto& [key, value] : binds->items())
            if (auto b = binding_from_json_entry(key, value)) entries[b->first] = b->second;
        // Nothing reaches the binds editor here: the window asks the question and applies the
        // binds only if the user agrees.
        out.binds = BindsOffer{fmt::format("Replace the binds editor with \"{}\" by {} ({} keys)?\n\nNothing is "
                                           "written until you press Save to account in the Binds tab.",
                                           c.name, author, entries.size()),
                               std::move(entries)};
        return out;
    }
    if (c.kind == "scripts") {
        const json* list = member("scripts");
        // A missing field is turned into an error here, so it and a parse failure share the one
        // failure message below.
        auto scripts = list ? scripts_from_json(*list) : Result<std::vector<Script>>(Error("missing field `scripts`"));
        if (!scripts) return fail(fmt::format("couldn't read scripts: {}", scripts.error().display()));
        // A name already taken (in any case) becomes "name (2)", "name (3)", ... A shared list can
        // hold many scripts of one name: the taken names are a set, and each name's next number
        // is remembered, so the import stays linear. Names are only ever added, so the number
        // found is the smallest one free.
        std::vector<Script>& own = into.cs2.scripts;
        // Seeded with the lowercased names of the scripts already owned, so clashes are found
        // regardless of case.
        std::unordered_set<std::string> taken;
        for (const Script& o : own) taken.insert(ascii_lower(o.name));
        std::unordered_map<std::string, int> next_number;
        size_t dropped = 0;
        for (Script s : *scripts) {
            // Imported scripts arrive with no key bound; upload also strips keys before sending.
            s.key.reset();
            // A shared buy script only buys: an item that is no buy name never gets in.
            if (auto* buy = std::get_if<BuyScript>(&s.kind))
                dropped += std::erase_if(buy->items, [](const std::string& item) { return !is_buy_item_id(item); });
            std::string lower = ascii_lower(s.name);
            if (taken.contains(lower)) {
                // The counter for a name starts at 2 and persists across the loop. Example: "Eco"
                // is owned and two "eco" come in. The first tries "eco (2)", which is free, and n
                // stays 2. The second finds "eco (2)" taken, moves to 3 and gets "eco (3)". The
                // base keeps the incoming name's own case.
                int& n = next_number.try_emplace(lower, 2).first->second;
                const std::string base = s.name;
                for (;; ++n) {
                    s.name = fmt::format("{} ({})", base, n);
                    if (!taken.contains(ascii_lower(s.name))) break;
                }
                lower = ascii_lower(s.name);
            }
            // The final name, renamed or not, joins the taken set, so later imported scripts
            // cannot take it.
            taken.insert(std::move(lower));
            own.push_back(std::move(s));
        }
        // Every parsed script is added, so the count is the full list's size; buy items dropped
        // from them are reported separately.
        std::string report = fmt::format("Added {} script(s) from \"{}\" - bind them in the Scripts or Binds tab.",
                                         scripts->size(), c.name);
        if (dropped > 0) report += fmt::format(" Left out {} buy item(s) that are not buy names.", dropped);
        return ok(std::move(report));
    }
    // Nothing is written here; the window runs import_snapshot_config with the returned config as
    // one of its store writes.
    if (c.kind == "snapshot") {
        // Moved, not copied: a full config can be megabytes, and this runs in a frame.
        out.snapshot = std::move(config);
        return out;
    }
    // Any other kind fails without changing any settings.
    return fail(fmt::format("unknown config type \"{}\" - update Quellmark", c.kind));
}

// Nothing is imported if payload_files fails. The author is tagged with " (cloud)", so a config
// with no author is credited to "unknown (cloud)". The report uses the stored entry's name and
// file count, not the summary's.
CloudOutcome import_snapshot_config(const ConfigFull& config, const GameDef& game) {
    CloudOutcome out;
    const ConfigSummary& c = config.summary;
    auto files = payload_files(config.payload);
    if (!files) {
        out.report = Error(files.error().display());
        return out;
    }
    // File names are outside input: the import refuses unsafe ones.
    auto entry = import_cloud_snapshot(game, c.name, fmt::format("{} (cloud)", c.author.value_or("unknown")), *files);
    if (!entry) {
        out.report = Error(entry.error().display());
        return out;
    }
    out.report = fmt::format("Saved \"{}\" as a snapshot ({}) - restore it from the Configs tab.", entry->meta.name,
                             file_count(entry->meta.files));
    return out;
}

// Every starter: a client, one more request in flight, a job that sends its outcome.
template <class F>
void CloudPage::start(const OnlineLink& link, CloudMsg::Kind kind, uint32_t page, F call) {
    // Only Mine and Browse replies get numbers; every other kind carries 0 and is never compared.
    // The counter is bumped before the job starts, so it always holds the newest request number of
    // its list.
    ++in_flight_;
    const uint64_t request = kind == CloudMsg::Kind::Mine     ? ++mine_request_
                             : kind == CloudMsg::Kind::Browse ? ++browse_request_
                                                              : 0;
    // The second builder turns a failure text into an unreachable error. It keeps kind, page and
    // request so take_result still matches and counts the reply.
    spawn_job<CloudMsg>(sender_, link.repaint, [client = link.client(), kind, page, request, call = std::move(call)] {
        CloudMsg m;
        m.kind = kind;
        m.page = page;
        m.request = request;
        // call returns either an ApiError or the value at index 0, which becomes m.value.
        auto r = call(client);
        if (auto* e = std::get_if<ApiError>(&r))
            m.error = std::move(*e);
        else
            m.value = std::move(std::get<0>(r));
        return m;
    }, [kind, page, request](std::string what) {
        CloudMsg m;
        m.kind = kind;
        m.page = page;
        m.request = request;
        m.error = ApiError::unreachable(std::move(what));
        return m;
    });
}

void CloudPage::load(const OnlineLink& link) {
    // Set once and never cleared in this class, so later showings start no requests.
    if (loaded_) return;
    loaded_ = true;
    refresh_mine(link);
    browse(link, 0);
}

void CloudPage::refresh_mine(const OnlineLink& link) {
    start(link, CloudMsg::Kind::Mine, 0, [](const ApiClient& c) { return api_mine(c); });
}

void CloudPage::browse(const OnlineLink& link, uint32_t page) {
    // Search, filter and sort are captured when the request starts, so edits made while it runs
    // don't change it.
    start(link, CloudMsg::Kind::Browse, page, [search = search, kind = kind_filter, sort = sort, page](const ApiClient& c) {
        return api_browse(c, search, kind, sort, page);
    });
}

void CloudPage::fetch(const OnlineLink& link, uint64_t id) {
    start(link, CloudMsg::Kind::Get, 0, [id](const ApiClient& c) { return api_get(c, id); });
}

void CloudPage::set_public(const OnlineLink& link, uint64_t id, bool is_public) {
    start(link, CloudMsg::Kind::Update, 0, [id, is_public](const ApiClient& c) { return api_update(c, id, is_public); });
}

void CloudPage::remove(const OnlineLink& link, uint64_t id) {
    start(link, CloudMsg::Kind::Delete, 0, [id](const ApiClient& c) { return api_delete(c, id); });
}

Status CloudPage::upload(const OnlineLink& link, const UploadSources& from, const GameDef& game) {
    // A name that is empty after trimming returns before start, so no request is counted.
    std::string name(trim(upload_name));
    if (name.empty()) return Error("Give the config a name.");
    json payload;
    switch (upload_kind) {
    case ConfigKind::Crosshair:
        payload = {{"code", encode_share_code(from.cs2.crosshair)}};
        break;
    case ConfigKind::Binds: {
        if (from.binds.empty()) return Error("No binds loaded - pick an account with CS2 binds in the header.");
        json binds = json::object();
        for (const auto& [key, command] : from.binds) binds[key] = command;
        payload = {{"binds", std::move(binds)}};
        break;
    }
    case ConfigKind::Scripts: {
        if (from.cs2.scripts.empty()) return Error("You have no scripts to upload.");
        // A copy, so clearing keys for the upload leaves the user's own scripts bound.
        std::vector<Script> scripts = from.cs2.scripts;
        for (Script& s : scripts) s.key.reset();
        payload = {{"scripts", scripts_to_json(scripts)}};
        break;
    }
    case ConfigKind::Snapshot: {
        if (!from.steam_dir) return Error("Steam not found");
        if (!from.account) return Error("No account selected");
        auto files = QM_TRY(collect_account_config_files(*from.steam_dir, game, *from.account));
        payload = build_payload(files);
        break;
    }
    }
    // The trimmed texts and the public flag are captured now; the form is cleared only when the
    // upload's reply arrives without error.
    start(link, CloudMsg::Kind::Upload, 0,
          [kind = upload_kind, name = std::move(name), description = std::string(trim(upload_description)),
           is_public = upload_public, payload = std::move(payload)](const ApiClient& c) {
              return api_upload(c, kind, name, description, is_public, payload);
          });
    return {};
}

std::string CloudPage::upload_summary(const UploadSources& from, std::string_view account_label) const {
    // Snapshot breaks out to the last line, which also answers for any value outside these four
    // cases.
    switch (upload_kind) {
    case ConfigKind::Crosshair: {
        const std::string_view style = crosshair_style_label(from.cs2.crosshair.style);
        return fmt::format("Your current crosshair ({})", style.empty() ? "Unknown" : style);
    }
    case ConfigKind::Binds:
        return fmt::format("Binds in the editor ({} keys)", from.binds.size());
    case ConfigKind::Scripts:
        return fmt::format("All {} scripts (key bindings not included)", from.cs2.scripts.size());
    case ConfigKind::Snapshot:
        break;
    }
    return fmt::format("Whole CS2 config of {}", account_label);
}

std::optional<CloudOutcome> CloudPage::take_result(const OnlineLink& link, const CloudImport& into) {
    std::optional<CloudMsg> m = receiver_.try_recv();
    if (!m) return std::nullopt;
    // Guarded so a count already at zero never wraps; error replies are counted down too.
    if (in_flight_ > 0) --in_flight_;
    CloudOutcome out;
    // Errors return before the kind is examined. A rejected session only sets the flag, with no
    // report, and an error for a superseded list request is still reported.
    if (m->error) {
        if (m->error->is_session_rejected())
            out.session_rejected = true;
        else
            out.report = Error(m->error->display());
        return out;
    }
    switch (m->kind) {
    case CloudMsg::Kind::Mine:
        // Example: refreshes numbered 4 and 5 are started; reply 4 is ignored whenever it arrives,
        // because mine_request_ is already 5.
        if (m->request == mine_request_) mine_ = std::get<std::vector<ConfigSummary>>(std::move(m->value));
        break;
    case CloudMsg::Kind::Browse: {
        if (m->request != browse_request_) break;
        auto& b = std::get<BrowseResult>(m->value);
        browsed_ = std::move(b.configs);
        more_ = b.more;
        // page_ changes only with a current reply, so later refreshes ask for the page actually
        // shown.
        page_ = m->page;
        break;
    }
    case CloudMsg::Kind::Upload: {
        const auto& c = std::get<ConfigSummary>(m->value);
        out.report = fmt::format("Uploaded \"{}\"{}.", c.name, c.is_public ? " (public)" : "");
        upload_name.clear();
        upload_description.clear();
        refresh_mine(link);
        // A private upload cannot appear among public configs, so only the user's own list is
        // refreshed.
        if (c.is_public) browse(link, page_);
        break;
    }
    case CloudMsg::Kind::Update: {
        const auto& c = std::get<ConfigSummary>(m->value);
        out.report = fmt::format("\"{}\" is now {}.", c.name, c.is_public ? "public" : "private");
        refresh_mine(link);
        browse(link, page_);
        break;
    }
    case CloudMsg::Kind::Delete:
        out.report = "Config deleted.";
        refresh_mine(link);
        browse(link, page_);
        break;
    case CloudMsg::Kind::Get:
        // The import's outcome replaces out entirely, including any binds offer or snapshot.
        out = import_config(std::move(std::get<ConfigFull>(m->value)), into);
        break;
    }
    return out;
}

}  // namespace qm
