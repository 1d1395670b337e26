// The Servers page: relay locations to block, their pings, and the firewall apply.
#pragma once

namespace qm {

class App;

void show_servers_tab(App& app);
void show_server_picker_card(App& app);
void show_locations_card(App& app);

}  // namespace qm
