// The Servers page's state, its jobs and the selection actions, without any drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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

// The outcome of an apply, to be shown as a toast.
struct ServersReport {
    bool ok = true;
    std::string text;
};

class ServersPage {
public:
    explicit ServersPage(ServersSeams seams = {}, Repaint repaint = nullptr)
        : ServersPage(Channel<ServersMsg>::make(), std::move(seams), std::move(repaint)) {}

    // The Locations card's chip, edited in place by the window.
    bool sort_by_ping = false;

    // The blocks the firewall holds, as the last listing found them; none until one succeeds.
    const std::optional<std::set<std::string>>& firewall_codes() const { return firewall_codes_; }
    // The relay list's locations, in list order; empty until a list arrives.
    const std::vector<RelayLocation>& locations() const { return locations_; }
    // The error shown over the locations, if any.
    const std::optional<std::string>& status() const { return status_; }
    // The last firewall listing's failure, until a listing succeeds: a relay list arriving
    // later must not hide why "Apply" can't work.
    const std::optional<std::string>& firewall_error() const { return firewall_error_; }
    const PingTable& ping_table() const { return ping_table_; }
    uint64_t revision() const { return revision_; }
    // The list came from the cached copy.
    bool cached() const { return cached_; }
    // A firewall apply is under way.
    bool applying() const { return applying_; }
    // Whether there is a firewall to list and change: without PowerShell (the Linux build)
    // there is none, which is no failure, and nothing asks.
    bool has_firewall() const { return !seams_.firewall.interpreter.empty(); }

    // The first showing asks for the relay list and the firewall's rules; later ones ask nothing.
    void load();
    // "Reload list": both again.
    void reload();
    // Every location of the list pinged again.
    void ping_again();
    // Blocks the locations of `codes` that are in the list, in list order, and nothing else.
    void apply_firewall(const std::set<std::string>& codes);
    // Takes every waiting message in arrival order; the last apply's report, if any.
    std::optional<ServersReport> take_messages();

private:
    friend struct ServersPageTestAccess;  // tests stand in for the page's jobs

    ServersPage(std::pair<Channel<ServersMsg>::Sender, Channel<ServersMsg>::Receiver> ends, ServersSeams seams,
                Repaint repaint)
        : tx_(std::move(ends.first)), rx_(std::move(ends.second)), seams_(std::move(seams)),
          repaint_(std::move(repaint)) {}
    void start_relay_list_load();
    void start_firewall_read();

    Channel<ServersMsg>::Sender tx_;
    Channel<ServersMsg>::Receiver rx_;
    ServersSeams seams_;
    Repaint repaint_;
    std::optional<std::set<std::string>> firewall_codes_;
    std::vector<RelayLocation> locations_;
    std::optional<std::string> status_;
    std::optional<std::string> firewall_error_;
    PingTable ping_table_;
    uint64_t revision_ = 0;
    bool started_ = false;
    bool cached_ = false;
    bool applying_ = false;
};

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
