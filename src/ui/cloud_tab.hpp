// The Cloud tab: its request jobs, the results they send back, and the cards.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "online.hpp"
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

void show_cloud_tab(App& app);

}  // namespace qm
