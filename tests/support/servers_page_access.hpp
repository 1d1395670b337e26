// Tests stand in for the Servers page's jobs: they post a job's result, or set what a job
// under way would have set, without the network or the firewall.
#pragma once

#include <optional>
#include <string>

#include "servers/page.hpp"

namespace qm {

struct ServersPageTestAccess {
    static void post(ServersPage& page, ServersMsg msg) { page.tx_.send(std::move(msg)); }
    static void start_relay_list_load(ServersPage& page) { page.start_relay_list_load(); }
    static std::optional<std::string>& status(ServersPage& page) { return page.status_; }
    static void set_applying(ServersPage& page) { page.applying_ = true; }
};

}  // namespace qm
