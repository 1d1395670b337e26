// The Cloud tab: its request jobs, the results they send back, and the cards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "online/online.hpp"
#include "ui/app.hpp"

namespace qm {

void spawn_mine_job(App& app);
void spawn_browse_job(App& app, uint32_t page);
void spawn_get_job(App& app, uint64_t id);
void spawn_update_job(App& app, uint64_t id, bool is_public);
void spawn_upload_job(App& app, ConfigKind kind, std::string name, std::string description, bool is_public,
                      nlohmann::json payload);
void spawn_delete_job(App& app, uint64_t id);

// Takes every finished result and applies it; a 401 ends the session.
void drain_cloud_results(App& app);
// Applies a downloaded config by its kind (crosshair, binds after a confirmation, scripts, snapshot).
void apply_fetched_config(App& app, const ConfigFull& config);
// "1023 B", "1.0 KB".
std::string format_config_size(uint64_t size);

// The clicks of one frame of a card, acted on after it is drawn; a later click of a kind wins.
struct MyConfigsClicks {
    bool refresh = false;
    bool sign_out = false;
    std::optional<uint64_t> use;
    std::optional<std::pair<uint64_t, bool>> visibility;          // id, new public flag
    std::optional<std::pair<uint64_t, std::string>> remove;       // id, name
};
struct BrowseClicks {
    std::optional<uint32_t> page;
    std::optional<uint64_t> use;
};
void act_my_configs(App& app, const MyConfigsClicks& clicks);
void act_browse(App& app, const BrowseClicks& clicks);

void show_my_configs_card(App& app);
void show_browse_configs_card(App& app);
void show_upload_card(App& app);
// The Upload card's line saying what the chosen kind sends.
std::string upload_summary(const App& app);
// The upload steps: the form's checks, the payload of the chosen kind, then the job.
// False when a check refused (and reported).
bool submit_upload(App& app);

void show_cloud_tab(App& app);

}  // namespace qm
