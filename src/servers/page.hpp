// The Servers page's state, its jobs and the selection actions, without any drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/job.hpp"
#include "platform/http.hpp"
#include "servers/server_picker.hpp"

namespace qm {

// What the page's jobs reach of the outside world.
struct ServersSeams {
    std::shared_ptr<HttpClient> http;  // none: the download fails and the cache is used
    FirewallRunner firewall;
    PingFn ping;                        // none: nothing answers
};

struct ServersMsg {
    struct RelayListLoaded {
        Result<RelayList> list;  // the error holds the one-line text
    };
    struct Ping {
        std::string code;
        std::optional<uint32_t> ms;
    };
    struct FirewallRules {
        Result<std::set<std::string>> codes;
    };
    struct FirewallApplied {
        Status result;
    };
    std::variant<RelayListLoaded, Ping, FirewallRules, FirewallApplied> msg;
};

struct ServersPage {
    std::optional<std::set<std::string>> firewall_codes;
    Channel<ServersMsg>::Sender tx;
    Channel<ServersMsg>::Receiver rx;
    std::vector<RelayLocation> locations;
    std::optional<std::string> status;
    // The last firewall listing's failure, until a listing succeeds: a relay list arriving
    // later must not hide why "Apply" can't work.
    std::optional<std::string> firewall_error;
    PingTable ping_table;
    uint64_t revision = 0;
    bool started = false;
    bool cached = false;
    bool applying = false;
    bool sort_by_ping = false;
    ServersSeams seams;
    Repaint repaint;
};

ServersPage new_servers_page(ServersSeams seams = {}, Repaint repaint = nullptr);

void start_relay_list_load(ServersPage& page);
void start_pings(ServersPage& page);
void start_firewall_read(ServersPage& page);
// Blocks the locations of `codes` that are in the list, in list order, and nothing else.
void start_firewall_apply(ServersPage& page, const std::set<std::string>& codes);

// The outcome of an apply, to be shown as a toast.
struct ServersReport {
    bool ok = true;
    std::string text;
};
// Takes every waiting message in arrival order; the last apply's report, if any.
std::optional<ServersReport> drain_servers_messages(ServersPage& page);

// ---- Selection actions on the blocked codes ----

std::vector<std::string> region_codes(const std::vector<RelayLocation>& locations, Region r);
void block_only_region(std::vector<std::string>& blocked, const std::vector<RelayLocation>& locations, Region r);
void allow_region(std::vector<std::string>& blocked, const std::vector<RelayLocation>& locations, Region r);
void block_region(std::vector<std::string>& blocked, const std::vector<RelayLocation>& locations, Region r);
void append_missing(std::vector<std::string>& blocked, const std::vector<std::string>& codes);
void remove_code(std::vector<std::string>& blocked, const std::string& code);
bool is_blocked(const std::vector<std::string>& blocked, const std::string& code);

// The header line of the Locations card when no error is shown.
std::string locations_summary(const ServersPage& page);
// "{} ms", "timeout" or "…" for a location.
std::string ping_text(const PingTable& table, const std::string& code);

}  // namespace qm
