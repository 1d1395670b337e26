// The Servers page: relay locations to block, their pings, and the firewall apply.
#pragma once

#include "servers/page.hpp"
#include "settings/config.hpp"
#include "ui/page_context.hpp"

namespace qm {

// What the page changes besides its own state: the server picker's settings.
struct ServersNeeds {
    ServerPickerSettings& server_picker;
};

void show_servers_tab(ServersPage& page, const ServersNeeds& needs, PageContext& ctx);
void show_server_picker_card(ServersPage& page, const ServersNeeds& needs, PageContext& ctx);
void show_locations_card(ServersPage& page, const ServersNeeds& needs);

}  // namespace qm
