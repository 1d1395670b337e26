#include "ui/pages/cloud_tab.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include "snapshots/backup.hpp"
#include "binds/binds.hpp"
#include "core/text.hpp"
#include "scripts/scripts.hpp"
#include "crosshair/share_code.hpp"
#include "ui/color.hpp"
#include "ui/pages/crosshair_widgets.hpp"
#include "ui/text_field.hpp"
#include "ui/fonts.hpp"
#include "ui/pages/login.hpp"
#include "ui/reports.hpp"
#include "ui/services.hpp"
#include "ui/tabs.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;
using nlohmann::json;

namespace {

// Every starter: a client, one more request in flight, a job that sends its outcome.
template <class F>
void start(App& app, CloudMsg::Kind kind, uint32_t page, F call) {
    CloudPage& p = app.cloud;
    ++p.in_flight;
    const uint64_t request = kind == CloudMsg::Kind::Mine     ? ++p.mine_request
                             : kind == CloudMsg::Kind::Browse ? ++p.browse_request
                                                              : 0;
    spawn_job<CloudMsg>(p.sender, app.repaint,
                        [client = api_client(app), kind, page, request, call = std::move(call)] {
                            CloudMsg m;
                            m.kind = kind;
                            m.page = page;
                            m.request = request;
                            auto r = call(client);
                            if (auto* e = std::get_if<ApiError>(&r))
                                m.error = std::move(*e);
                            else
                                m.value = std::move(std::get<0>(r));
                            return m;
                        });
}

}  // namespace

void spawn_mine_job(App& app) {
    start(app, CloudMsg::Kind::Mine, 0, [](const ApiClient& c) { return api_mine(c); });
}

void spawn_browse_job(App& app, uint32_t page) {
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
        app.config.cs2.crosshair = decoded->crosshair;
        toast_ok(app, fmt::format("Loaded crosshair \"{}\" by {} into the Crosshair tab.", c.name, author));
    } else if (c.kind == "binds") {
        const json* binds = member("binds");
        if (!binds || !binds->is_object()) return toast_error(app, "config has no binds");
        KeyBindings entries;
        for (const auto& [key, value] : binds->items())
            if (auto b = binding_from_json_entry(key, value)) entries[b->first] = b->second;
        const size_t n = entries.size();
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
        auto scripts = list ? scripts_from_json(*list) : Result<std::vector<Script>>(Error("missing field `scripts`"));
        if (!scripts) return toast_error(app, fmt::format("couldn't read scripts: {}", scripts.error().display()));
        std::vector<Script>& own = app.config.cs2.scripts;
        for (Script s : *scripts) {
            s.key.reset();
            const std::string base = s.name;
            auto taken = [&](const std::string& name) {
                for (const Script& o : own)
                    if (ascii_iequals(o.name, name)) return true;
                return false;
            };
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
        std::optional<CloudMsg> m = app.cloud.receiver.try_recv();
        if (!m) return;
        CloudPage& p = app.cloud;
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
            if (m->request == p.mine_request) p.mine = std::get<std::vector<ConfigSummary>>(std::move(m->value));
            break;
        case CloudMsg::Kind::Browse: {
            if (m->request != p.browse_request) break;
            auto& b = std::get<BrowseResult>(m->value);
            p.browse = std::move(b.configs);
            p.more = b.more;
            p.page = m->page;
            break;
        }
        case CloudMsg::Kind::Upload: {
            const auto& c = std::get<ConfigSummary>(m->value);
            toast_ok(app, fmt::format("Uploaded \"{}\"{}.", c.name, c.is_public ? " (public)" : ""));
            p.upload_name.clear();
            p.upload_description.clear();
            spawn_mine_job(app);
            if (c.is_public) spawn_browse_job(app, app.cloud.page);
            break;
        }
        case CloudMsg::Kind::Update: {
            const auto& c = std::get<ConfigSummary>(m->value);
            toast_ok(app, fmt::format("\"{}\" is now {}.", c.name, c.is_public ? "public" : "private"));
            spawn_mine_job(app);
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


namespace {

ImU32 kind_color(std::string_view kind) {
    if (kind == "crosshair") return rgb(0x5fcd55);
    if (kind == "binds") return rgb(0x5096ff);
    if (kind == "scripts") return rgb(0xf0a537);
    if (kind == "snapshot") return rgb(0xc373e6);
    return col::kHint;
}

void kind_badge(const ConfigSummary& c) {
    std::string text(kind_label(std::string_view(c.kind)));
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    badge(text, kind_color(c.kind));
}

void grey(std::string text) { label(hint(std::move(text))); }

void user_text(std::string_view text, FontRef font, ImU32 color) {
    ScopedFont f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// A plain toolkit button of its own font and text colour; `small` drops the vertical padding.
struct PlainButton {
    const char* text;
    std::optional<ImU32> color;
    std::optional<FontRef> font;
    bool small = true;
};

float plain_button_width(const PlainButton& b) {
    std::optional<ScopedFont> f;
    if (b.font) f.emplace(*b.font);
    return ImGui::CalcTextSize(b.text).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

bool plain_button(const PlainButton& b) {
    std::optional<ScopedFont> f;
    if (b.font) f.emplace(*b.font);
    if (b.color) ImGui::PushStyleColor(ImGuiCol_Text, *b.color);
    const bool clicked = b.small ? ImGui::SmallButton(b.text) : ImGui::Button(b.text);
    if (b.color) ImGui::PopStyleColor();
    return clicked;
}

// Moves the layout onto the current line so that buttons of these widths end at the area's
// right edge; never left of where the line has got to.
void align_right(std::initializer_list<float> widths) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float total = -spacing;
    for (float w : widths) total += w + spacing;
    ImGui::SameLine();
    const ImVec2 at = cursor();
    ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, ImGui::GetCurrentWindow()->ContentRegionRect.Max.x - total), at.y));
}

// User text in one line, cut off at `width`.
void clipped_text(std::string_view text, FontRef f, ImU32 color, float width) {
    const ImVec2 ts = text_size(f, text);
    const Rect r = allocate(ImVec2(std::max(width, 1.0f), ts.y), Sense::Hover, 0).rect;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(r.min, r.max, true);
    paint_text(dl, f, r.min, color, text);
    dl->PopClipRect();
}

void crosshair_box(const Crosshair& c, ImVec2 size, float scale) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    dl->AddRectFilled(min, max, rgb(0x464646), 0.0f);
    dl->PushClipRect(min, max, true);
    paint_crosshair(dl, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), c, scale, 0.0f);
    dl->PopClipRect();
    ImGui::Dummy(size);
}

}  // namespace

void act_my_configs(App& app, const MyConfigsClicks& k) {
    if (k.refresh) spawn_mine_job(app);
    if (k.visibility) spawn_update_job(app, k.visibility->first, k.visibility->second);
    if (k.use) spawn_get_job(app, *k.use);
    if (k.remove) {
        const uint64_t id = k.remove->first;
        ask_confirm(app, "Delete config?", fmt::format("Permanently delete \"{}\" from your account?", k.remove->second),
                    "Delete", [id](App& a) { spawn_delete_job(a, id); });
    }
    if (k.sign_out) sign_out(app);
}

void show_my_configs_card(App& app) {
    MyConfigsClicks k;
    titled_card("My configs", [&] {
        fix_width(available_width());
        CloudPage& p = app.cloud;
        if (app.login_state.signed_in())
            user_text(fmt::format("Signed in as {}", app.login_state.username()), body_text(), accent_color());
        else
            ImGui::NewLine();
        const PlainButton refresh{"Refresh", {}, {}, false}, sign_out{"Sign out", {}, {}, false};
        align_right({plain_button_width(refresh), plain_button_width(sign_out)});
        if (plain_button(refresh)) k.refresh = true;
        ImGui::SameLine();
        if (plain_button(sign_out)) k.sign_out = true;
        two_tone_separator();
        if (!p.mine) return grey("Loading\xE2\x80\xA6");
        if (p.mine->empty()) return grey("Nothing uploaded yet.");
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        ImGui::PushID("mine");
        for (size_t i = 0; i < p.mine->size(); ++i) {
            const ConfigSummary& c = (*p.mine)[i];
            ImGui::PushID(static_cast<int>(i));
            kind_badge(c);
            ImGui::SameLine();
            const PlainButton vis{c.is_public ? "PUBLIC" : "PRIVATE", c.is_public ? accent_color() : col::kHint,
                                  bold_font(9.0f)};
            const PlainButton use{"Use"}, remove{"\xE2\x9C\x95"};
            const float buttons = plain_button_width(vis) + plain_button_width(use) + plain_button_width(remove) +
                                  spacing * 2.0f;
            clipped_text(c.name, bold_font(11.0f), col::kLabel,
                         ImGui::GetCurrentWindow()->ContentRegionRect.Max.x - buttons - spacing - cursor().x);
            align_right({buttons});
            if (plain_button(vis)) k.visibility = std::pair{c.id, !c.is_public};
            if (ImGui::IsItemHovered()) tooltip("Click to toggle public sharing");
            ImGui::SameLine();
            if (plain_button(use)) k.use = c.id;
            ImGui::SameLine();
            if (plain_button(remove)) k.remove = std::pair{c.id, c.name};
            if (ImGui::IsItemHovered()) tooltip("Delete");
            grey(fmt::format("{} downloads \xC2\xB7 {} \xC2\xB7 {}", c.downloads, format_config_size(c.size),
                             format_local_date(c.updated_at)));
            add_space(2.0f);
            ImGui::PopID();
        }
        ImGui::PopID();
    });
    act_my_configs(app, k);
}

void act_browse(App& app, const BrowseClicks& k) {
    if (k.page) spawn_browse_job(app, *k.page);
    if (k.use) spawn_get_job(app, *k.use);
}

void show_browse_configs_card(App& app) {
    BrowseClicks k;
    titled_card("Browse public configs", [&] {
        CloudPage& p = app.cloud;
        text_field("cloud_search", p.search, "search name, description or author", 220.0f);
        if (ImGui::IsItemDeactivated() && enter_pressed()) k.page = 0;
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110.0f);
        const std::string_view current = p.kind_filter ? kind_label(*p.kind_filter) : "All types";
        if (begin_combo("##cloud_kind", std::string(current).c_str())) {
            if (ImGui::Selectable("All types", !p.kind_filter)) {
                p.kind_filter.reset();
                k.page = 0;
            }
            for (ConfigKind kind : kConfigKinds) {
                if (ImGui::Selectable(std::string(kind_label(kind)).c_str(), p.kind_filter == kind)) {
                    p.kind_filter = kind;
                    k.page = 0;
                }
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        if (flat_button("Search", 80.0f).clicked) k.page = 0;

        for (BrowseSort s : {BrowseSort::Newest, BrowseSort::MostUsed}) {
            if (s == BrowseSort::MostUsed) ImGui::SameLine(0.0f, 4.0f);
            if (choice_button(s == BrowseSort::Newest ? "Newest" : "Most used", p.sort == s).clicked && p.sort != s) {
                p.sort = s;
                k.page = 0;
            }
        }
        if (p.in_flight > 0) {
            ImGui::SameLine();
            grey("loading\xE2\x80\xA6");
        }
        two_tone_separator();
        if (p.browse.empty()) grey(p.in_flight > 0 ? "Loading\xE2\x80\xA6" : "No public configs found.");
        ImGui::PushID("browse");
        const float right = ImGui::GetContentRegionMax().x;
        for (size_t i = 0; i < p.browse.size(); ++i) {
            const ConfigSummary& c = p.browse[i];
            ImGui::PushID(static_cast<int>(i));
            std::optional<Crosshair> thumb;
            if (auto code = preview_code(c))
                if (auto d = decode_share_code(*code)) thumb = d->crosshair;
            if (thumb) {
                crosshair_box(*thumb, ImVec2(46.0f, 34.0f), 1.2f);
                ImGui::SameLine();
            }
            ImGui::BeginGroup();
            kind_badge(c);
            ImGui::SameLine();
            // A long name is cut at "Use", which must stay inside the card to be clicked.
            clipped_text(c.name, bold_font(11.5f), col::kLabel,
                         ImGui::GetCurrentWindow()->ContentRegionRect.Max.x - 60.0f -
                             ImGui::GetStyle().ItemSpacing.x * 2.0f - cursor().x);
            grey(fmt::format("by {} \xC2\xB7 {} downloads \xC2\xB7 {}", c.author.value_or("?"), c.downloads,
                             format_local_date(c.updated_at)));
            if (!c.description.empty()) {
                ImGui::PushTextWrapPos(right - 70.0f);
                user_text(c.description, font_of(Family::Proportional, 10.5f), rgb(0xcdcdcd));
                ImGui::PopTextWrapPos();
            }
            ImGui::EndGroup();
            align_right({60.0f});
            if (flat_button("Use", 60.0f).clicked) k.use = c.id;
            two_tone_separator();
            ImGui::PopID();
        }
        ImGui::PopID();
        if (p.page > 0 || p.more) {
            if (p.page > 0) {
                if (plain_button({"\xE2\x80\xB9 Previous", {}, {}, false})) k.page = p.page - 1;
                ImGui::SameLine();
            }
            grey(fmt::format("page {}", p.page + 1));
            if (p.more) {
                ImGui::SameLine();
                if (plain_button({"Next \xE2\x80\xBA", {}, {}, false})) k.page = p.page + 1;
            }
        }
    });
    act_browse(app, k);
}


bool submit_upload(App& app) {
    CloudPage& p = app.cloud;
    const std::string name(trim(p.upload_name));
    if (name.empty()) {
        toast_error(app, "Give the config a name.");
        return false;
    }
    json payload;
    switch (p.upload_kind) {
    case ConfigKind::Crosshair:
        payload = {{"code", encode_share_code(app.config.cs2.crosshair)}};
        break;
    case ConfigKind::Binds: {
        if (app.binds.current.empty()) {
            toast_error(app, "No binds loaded - pick an account with CS2 binds in the header.");
            return false;
        }
        json binds = json::object();
        for (const auto& [key, command] : app.binds.current) binds[key] = command;
        payload = {{"binds", std::move(binds)}};
        break;
    }
    case ConfigKind::Scripts: {
        if (app.config.cs2.scripts.empty()) {
            toast_error(app, "You have no scripts to upload.");
            return false;
        }
        std::vector<Script> scripts = app.config.cs2.scripts;
        for (Script& s : scripts) s.key.reset();
        payload = {{"scripts", scripts_to_json(scripts)}};
        break;
    }
    case ConfigKind::Snapshot: {
        if (!app.steam_dir) {
            toast_error(app, "Steam not found");
            return false;
        }
        if (!app.config.ui.account) {
            toast_error(app, "No account selected");
            return false;
        }
        auto files = collect_account_config_files(*app.steam_dir, cs2_game(app), *app.config.ui.account);
        if (!files) {
            toast_error(app, files.error().display());
            return false;
        }
        payload = build_payload(*files);
        break;
    }
    }
    spawn_upload_job(app, p.upload_kind, name, std::string(trim(p.upload_description)), p.upload_public,
                     std::move(payload));
    return true;
}

std::string upload_summary(const App& app) {
    switch (app.cloud.upload_kind) {
    case ConfigKind::Crosshair: {
        const std::string_view style = crosshair_style_label(app.config.cs2.crosshair.style);
        return fmt::format("Your current crosshair ({})", style.empty() ? "Unknown" : style);
    }
    case ConfigKind::Binds:
        return fmt::format("Binds in the editor ({} keys)", app.binds.current.size());
    case ConfigKind::Scripts:
        return fmt::format("All {} scripts (key bindings not included)", app.config.cs2.scripts.size());
    case ConfigKind::Snapshot:
        break;
    }
    return fmt::format("Whole CS2 config of {}", account_label(app, app.config.ui.account));
}

void show_upload_card(App& app) {
    bool clicked = false;
    titled_card("Upload", [&] {
        CloudPage& p = app.cloud;
        for (size_t i = 0; i < std::size(kConfigKinds); ++i) {
            const ConfigKind kind = kConfigKinds[i];
            if (i > 0) ImGui::SameLine(0.0f, 4.0f);
            if (choice_button(kind_label(kind), p.upload_kind == kind).clicked) p.upload_kind = kind;
        }
        grey(upload_summary(app));
        if (p.upload_kind == ConfigKind::Crosshair) crosshair_box(app.config.cs2.crosshair, ImVec2(64.0f, 40.0f), 1.5f);
        label("Name");
        text_field("cloud_upload_name", p.upload_name, "", available_width(), {.max_chars = 60});
        label("Description (optional)");
        text_field_multiline("cloud_upload_description", p.upload_description, "",
                             ImVec2(available_width(),
                                    ImGui::GetTextLineHeight() * 2.0f + ImGui::GetStyle().FramePadding.y * 2.0f),
                             false, {.max_chars = 500});
        toggle_chip(p.upload_public, "Share publicly (anyone can browse and use it)");
        const bool busy = p.in_flight > 0;
        ImGui::BeginDisabled(busy);
        clicked = flat_button("Upload", std::min(available_width(), 260.0f)).clicked && !busy;
        ImGui::EndDisabled();
    });
    if (clicked) submit_upload(app);
}

void show_cloud_tab(App& app) {
    if (!app.login_state.signed_in()) {
        titled_card("Cloud", [&] {
            fix_width(available_width());
            label("You're using Quellmark offline. Sign in to upload, share and browse configs.");
            if (wide_button("Sign in").clicked) end_session(app, std::nullopt);
        });
        return;
    }
    if (!app.cloud.loaded) {
        app.cloud.loaded = true;
        spawn_mine_job(app);
        spawn_browse_job(app, 0);
    }
    drain_cloud_results(app);
    two_columns(app, 0.42f,
                [](App& a) {
                    show_upload_card(a);
                    show_my_configs_card(a);
                },
                [](App& a) { show_browse_configs_card(a); });
}

}  // namespace qm
