/*
 * Runs the Cloud tab's server requests on detached jobs and applies their results on the UI
 * thread. Each spawn_*_job copies its arguments into a call that start runs away from the UI
 * thread with a client from api_client, sending back one CloudMsg tagged with the request's kind
 * and page, then asking for a repaint. show_cloud_tab starts the first Mine and Browse requests
 * once a user is signed in and drains the channel every frame it is shown. drain_cloud_results
 * stores the returned lists, refetches them after an upload, update or delete, and passes a
 * fetched config to apply_fetched_config, which applies it by its kind. A rejected session ends
 * the session and stops the draining.
 */
#include "ui/cloud_tab.hpp"

#include <fmt/format.h>

#include "backup.hpp"
#include "binds.hpp"
#include "core/text.hpp"
#include "cs2/scripts.hpp"
#include "cs2/share_code.hpp"
#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/login.hpp"
#include "ui/reports.hpp"
#include "ui/services.hpp"
#include "ui/tabs.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;
using nlohmann::json;

namespace {

// Every starter: a client, clones, one more request in flight, a detached job.
template <class F>
void start(App& app, CloudMsg::Kind kind, uint32_t page, F call) {
    // The client, sender and repaint handle are taken here on the UI thread and moved into the
    // job, so the job holds no reference to app.
    ApiClient client = api_client(app);
    Channel<CloudMsg>::Sender tx = *app.cloud.sender;
    Repaint repaint = app.online_repaint;
    // One is added per started job; drain_cloud_results takes one off per message it receives,
    // error or not, never going below zero.
    ++app.cloud.in_flight;
    spawn_detached([tx = std::move(tx), repaint = std::move(repaint), client = std::move(client), kind, page,
                    call = std::move(call)]() mutable {
        CloudMsg m;
        m.kind = kind;
        m.page = page;
        // The call returns a variant holding either the value at index 0 or an ApiError, so
        // exactly one of m.error and m.value is filled.
        auto r = call(client);
        if (auto* e = std::get_if<ApiError>(&r))
            m.error = std::move(*e);
        else
            m.value = std::move(std::get<0>(r));
        // The message is sent before the repaint is requested, so a frame woken by the request can
        // already receive it.
        tx.send(std::move(m));
        if (repaint) repaint->request();
    });
}

}  // namespace

void spawn_mine_job(App& app) {
    start(app, CloudMsg::Kind::Mine, 0, [](const ApiClient& c) { return api_mine(c); });
}

void spawn_browse_job(App& app, uint32_t page) {
    // The search text, kind filter and sort are copied now, so edits made while the request runs
    // don't change it; the page becomes app.cloud.page only when the result arrives.
    start(app, CloudMsg::Kind::Browse, page,
          [search = app.cloud.search, kind = app.cloud.kind_filter, sort = app.cloud.sort, page](const ApiClient& c) {
              return api_browse(c, search, kind, sort, page);
          });
}

void spawn_get_job(App& app, uint64_t id) {
    start(app, CloudMsg::Kind::Get, 0, [id](const ApiClient& c) { return api_get(c, id); });
}

void spawn_update_job(App& app, uint64_t id, bool is_public) {
    start(app, CloudMsg::Kind::Update, 0, [id, is_public](const ApiClient& c) { return api_update(c, id, is_public); });
}

void spawn_upload_job(App& app, ConfigKind kind, std::string name, std::string description, bool is_public,
                      json payload) {
    start(app, CloudMsg::Kind::Upload, 0,
          [kind, name = std::move(name), description = std::move(description), is_public,
           payload = std::move(payload)](const ApiClient& c) {
              return api_upload(c, kind, name, description, is_public, payload);
          });
}

void spawn_delete_job(App& app, uint64_t id) {
    start(app, CloudMsg::Kind::Delete, 0, [id](const ApiClient& c) { return api_delete(c, id); });
}

std::string format_config_size(uint64_t size) {
    if (size < 1024) return fmt::format("{} B", size);
    return fmt::format("{:.1f} KB", static_cast<double>(size) / 1024.0);
}

void apply_fetched_config(App& app, const ConfigFull& config) {
    const ConfigSummary& c = config.summary;
    const std::string author = c.author.value_or("unknown");
    const json& payload = config.payload;
    // Yields null when the payload isn't an object or lacks the member, so each branch below
    // checks for null and for the type before reading.
    auto member = [&](const char* name) -> const json* {
        if (!payload.is_object()) return nullptr;
        auto it = payload.find(name);
        return it == payload.end() ? nullptr : &*it;
    };
    if (c.kind == "crosshair") {
        const json* code = member("code");
        if (!code || !code->is_string()) return toast_error(app, "config has no crosshair code");
        auto decoded = decode_share_code(code->get<std::string>());
        if (!decoded) return toast_error(app, decoded.error().display());
        // Writing into app.config is enough: autosave finds the changed crosshair among the short
        // parts on the next frame and saves it.
        app.config.cs2.crosshair = decoded->crosshair;
        toast_ok(app, fmt::format("Loaded crosshair \"{}\" by {} into the Crosshair tab.", c.name, author));
    } else if (c.kind == "binds") {
        const json* binds = member("binds");
        if (!binds || !binds->is_object()) return toast_error(app, "config has no binds");
        KeyBindings entries;
        // Entries that binding_from_json_entry turns down are skipped without a message, and a
        // later entry for the same key replaces an earlier one, so n counts the keys kept, not the
        // payload's entries.
        for (const auto& [key, value] : binds->items())
            if (auto b = binding_from_json_entry(key, value)) entries[b->first] = b->second;
        const size_t n = entries.size();
        // Nothing changes until the user confirms; the lambda owns the parsed entries and runs
        // with the App it is given.
        ask_confirm(app, "Load binds?",
                    fmt::format("Replace the binds editor with \"{}\" by {} ({} keys)?\n\nNothing is written until "
                                "you press Save to account in the Binds tab.",
                                c.name, author, n),
                    "Load", [entries = std::move(entries)](App& a) {
                        a.binds.current = entries;
                        toast_ok(a, "Binds loaded into the editor - review them in the Binds tab, then Save to account.");
                    });
    } else if (c.kind == "scripts") {
        const json* list = member("scripts");
        // A missing member becomes an error result, so it shares the one toast with a list that
        // fails to parse.
        auto scripts = list ? scripts_from_json(*list) : Result<std::vector<Script>>(Error("missing field `scripts`"));
        if (!scripts) return toast_error(app, fmt::format("couldn't read scripts: {}", scripts.error().display()));
        std::vector<Script>& own = app.config.cs2.scripts;
        // Each script is taken by value because its key and name are changed before it is added.
        for (Script s : *scripts) {
            s.key.reset();
            const std::string base = s.name;
            auto taken = [&](const std::string& name) {
                for (const Script& o : own)
                    if (ascii_iequals(o.name, name)) return true;
                return false;
            };
            // Names are compared without regard to case against the user's scripts, including ones
            // added earlier in this loop. Example: with "Jump" and "jump (2)" present, importing
            // "JUMP" tries "JUMP (2)", which is taken, and ends as "JUMP (3)".
            for (int n = 2; taken(s.name); ++n) s.name = fmt::format("{} ({})", base, n);
            own.push_back(std::move(s));
        }
        toast_ok(app, fmt::format("Added {} script(s) from \"{}\" - bind them in the Scripts or Binds tab.",
                                  scripts->size(), c.name));
    } else if (c.kind == "snapshot") {
        auto files = payload_files(payload);
        if (!files) return toast_error(app, files.error().display());
        // File names are outside input: the import refuses unsafe ones.
        auto entry = import_cloud_snapshot(cs2_game(app), c.name, fmt::format("{} (cloud)", author), *files);
        if (!entry) return toast_error(app, entry.error().display());
        refresh_snapshots(app);
        toast_ok(app, fmt::format("Saved \"{}\" as a snapshot ({} files) - restore it from the Configs tab.",
                                  entry->meta.name, entry->meta.files));
    } else {
        toast_error(app, fmt::format("unknown config type \"{}\" - update Quellmark", c.kind));
    }
}

void drain_cloud_results(App& app) {
    while (true) {
        std::optional<CloudMsg> m = app.cloud.receiver->try_recv();
        if (!m) return;
        CloudPage& p = app.cloud;
        // The count drops for failed requests too, so a failure doesn't leave a request counted as
        // running.
        if (p.in_flight > 0) --p.in_flight;
        if (m->error) {
            if (m->error->is_session_rejected()) {
                // The old channel goes with the old page: later results are dropped.
                end_session(app, std::string(kSessionExpired));
                return;
            }
            toast_error(app, m->error->display());
            continue;
        }
        switch (m->kind) {
        case CloudMsg::Kind::Mine:
            // The message's kind selects the variant alternative read here; std::get throws if
            // they disagree.
            p.mine = std::get<std::vector<ConfigSummary>>(std::move(m->value));
            break;
        case CloudMsg::Kind::Browse: {
            auto& b = std::get<BrowseResult>(m->value);
            p.browse = std::move(b.configs);
            p.more = b.more;
            // The page number changes only with a successful result, so a failed page request
            // keeps the page that is shown.
            p.page = m->page;
            break;
        }
        case CloudMsg::Kind::Upload: {
            const auto& c = std::get<ConfigSummary>(m->value);
            toast_ok(app, fmt::format("Uploaded \"{}\"{}.", c.name, c.is_public ? " (public)" : ""));
            p.upload_name.clear();
            p.upload_description.clear();
            spawn_mine_job(app);
            // Only a public upload can change the public list, so Browse is refetched just then,
            // on the current page.
            if (c.is_public) spawn_browse_job(app, app.cloud.page);
            break;
        }
        case CloudMsg::Kind::Update: {
            const auto& c = std::get<ConfigSummary>(m->value);
            toast_ok(app, fmt::format("\"{}\" is now {}.", c.name, c.is_public ? "public" : "private"));
            spawn_mine_job(app);
            // Changing visibility can add to or remove from the public list, so both lists are
            // refetched.
            spawn_browse_job(app, app.cloud.page);
            break;
        }
        case CloudMsg::Kind::Delete:
            toast_ok(app, "Config deleted.");
            spawn_mine_job(app);
            spawn_browse_job(app, app.cloud.page);
            break;
        case CloudMsg::Kind::Get:
            apply_fetched_config(app, std::get<ConfigFull>(m->value));
            break;
        }
    }
}

void show_cloud_tab(App& app) {
    // Signed out, the tab starts no requests and only offers to sign in.
    if (!app.login_state.signed_in()) {
        titled_card("Cloud", [&] {
            fix_width(available_width());
            label("You're using Quellmark offline. Sign in to upload, share and browse configs.");
            if (wide_button("Sign in").clicked) end_session(app, std::nullopt);
        });
        return;
    }
    // The flag makes the first two requests start once rather than on every frame.
    if (!app.cloud.loaded) {
        app.cloud.loaded = true;
        spawn_mine_job(app);
        spawn_browse_job(app, 0);
    }
    drain_cloud_results(app);
    // The cards come next; until then each says so.
    two_columns(app, 0.42f,
                [](App&) {
                    unavailable_card("Upload");
                    unavailable_card("My configs");
                },
                [](App&) { unavailable_card("Browse public configs"); });
}

}  // namespace qm
