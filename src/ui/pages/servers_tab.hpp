// The Servers page: relay locations to block, their pings, and the firewall apply.
#pragma once

#include "servers/page.hpp"
#include "ui/page_context.hpp"

namespace qm {

void show_servers_tab(ServersPage& page, PageContext& ctx);
void show_server_picker_card(ServersPage& page, PageContext& ctx);
void show_locations_card(ServersPage& page, PageContext& ctx);

}  // namespace qm
