/*
 * ServersPage runs background jobs and folds their results into its state. load starts the first
 * reload only once, and reload fetches the relay list and, when a firewall is present, reads its
 * rules. Each job posts a ServersMsg through tx_. take_messages drains rx_ on the caller's thread
 * and updates locations, pings, firewall codes and the status line. A loaded list starts one ping
 * job per location, and a finished firewall apply starts a new rule read. The free functions edit
 * a list of blocked codes by region or by code.
 */
#include "servers/page.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qm {

namespace {

// Jobs send the error as one line with its whole chain.
Error one_line(const Error& e) { return Error(e.display()); }

}  // namespace

void ServersPage::load() {
    // started_ makes a second load a no-op; reload itself always refetches.
    if (started_) return;
    started_ = true;
    reload();
}

void ServersPage::reload() {
    start_relay_list_load();
    if (has_firewall()) start_firewall_read();
}

void ServersPage::start_relay_list_load() {
    // The second callable turns a job failure's text into the same message type, so a failed job
    // still delivers a RelayListLoaded.
    spawn_job<ServersMsg>(tx_, repaint_, [http = seams_.http] {
        Result<RelayList> r = [&]() -> Result<RelayList> {
            if (http) return load_relay_list(*http);
            // No client given: the cached copy is all there is.
            FailingHttpClient none("HTTPS is not available in this build");
            return load_relay_list(none);
        }();
        if (!r) return ServersMsg{ServersMsg::RelayListLoaded{one_line(r.error())}};
        return ServersMsg{ServersMsg::RelayListLoaded{std::move(r)}};
    }, [](std::string what) { return ServersMsg{ServersMsg::RelayListLoaded{Error(std::move(what))}}; });
}

void ServersPage::ping_again() {
    ping_table_.pings.clear();
    // Old results are dropped, and pending_pings starts at the number of jobs spawned below, one
    // per location.
    ping_table_.pending_pings = locations_.size();
    for (const RelayLocation& loc : locations_) {
        spawn_job<ServersMsg>(tx_, repaint_, [loc, ping = seams_.ping] {
            std::optional<uint32_t> ms;
            // Without a ping seam, ms stays nullopt, which ping_text shows as "timeout".
            if (ping) ms = ping_location(loc, ping);
            return ServersMsg{ServersMsg::Ping{loc.code, ms}};
        }, [code = loc.code](std::string) { return ServersMsg{ServersMsg::Ping{code, std::nullopt}}; });
    }
}

void ServersPage::start_firewall_read() {
    spawn_job<ServersMsg>(tx_, repaint_, [runner = seams_.firewall] {
        auto r = read_firewall_rules(runner);
        if (!r) return ServersMsg{ServersMsg::FirewallRules{one_line(r.error())}};
        return ServersMsg{ServersMsg::FirewallRules{std::move(r)}};
    }, [](std::string what) { return ServersMsg{ServersMsg::FirewallRules{Error(std::move(what))}}; });
}

void ServersPage::apply_firewall(const std::set<std::string>& codes) {
    std::vector<RelayLocation> chosen;
    for (const RelayLocation& l : locations_)
        if (codes.count(l.code)) chosen.push_back(l);
    // Stays true until the FirewallApplied message is handled in take_messages.
    applying_ = true;
    spawn_job<ServersMsg>(tx_, repaint_, [runner = seams_.firewall, chosen = std::move(chosen)] {
        Status s = apply_firewall_rules(runner, chosen);
        if (!s) return ServersMsg{ServersMsg::FirewallApplied{one_line(s.error())}};
        return ServersMsg{ServersMsg::FirewallApplied{}};
    }, [](std::string what) { return ServersMsg{ServersMsg::FirewallApplied{Error(std::move(what))}}; });
}

std::optional<ServersReport> ServersPage::take_messages() {
    std::optional<ServersReport> report;
    // Drains every queued message. Only FirewallApplied produces a report, so when several arrive,
    // the last one wins.
    while (auto m = rx_.try_recv()) {
        std::visit(
            [&](auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, ServersMsg::RelayListLoaded>) {
                    if (v.list) {
                        locations_ = std::move(v.list->locations);
                        revision_ = v.list->revision;
                        cached_ = v.list->cached;
                        // A loaded list replaces any list error in status_ with the current
                        // firewall error, which may be empty.
                        status_ = firewall_error_;
                        ping_again();
                    } else {
                        status_ = v.list.error().display();
                    }
                } else if constexpr (std::is_same_v<T, ServersMsg::Ping>) {
                    record_ping(ping_table_, v.code, v.ms);
                } else if constexpr (std::is_same_v<T, ServersMsg::FirewallRules>) {
                    if (v.codes) {
                        firewall_codes_ = std::move(*v.codes);
                        // The status line is cleared only when it shows the firewall error, so a
                        // relay list error stays in view.
                        if (status_ && status_ == firewall_error_) status_.reset();
                        firewall_error_.reset();
                    } else {
                        // A relay list's own failure stays in view: it says why the list is empty.
                        const bool list_failed = status_ && status_ != firewall_error_;
                        firewall_error_ = fmt::format("Reading firewall rules failed: {}", v.codes.error().display());
                        if (!list_failed) status_ = firewall_error_;
                    }
                } else {
                    applying_ = false;
                    report = v.result ? ServersReport{true, "Server blocks updated. They apply to your next matchmaking search."}
                                      : ServersReport{false, v.result.error().display()};
                    // The rules are read again after both success and failure, so firewall_codes_
                    // shows what is actually in place.
                    start_firewall_read();
                }
            },
            m->msg);
    }
    return report;
}

std::vector<std::string> region_codes(const std::vector<RelayLocation>& locations, Region r) {
    std::vector<std::string> out;
    for (const RelayLocation& l : locations)
        if (l.region == r) out.push_back(l.code);
    return out;
}

// A linear search; the list is a plain vector in insertion order.
bool is_blocked(const std::vector<std::string>& blocked, const std::string& code) {
    return std::find(blocked.begin(), blocked.end(), code) != blocked.end();
}

// Appends each code not already present, so repeated calls never create duplicates.
void append_missing(std::vector<std::string>& blocked, const std::vector<std::string>& codes) {
    for (const std::string& c : codes)
        if (!is_blocked(blocked, c)) blocked.push_back(c);
}

void remove_code(std::vector<std::string>& blocked, const std::string& code) { std::erase(blocked, code); }

// Replaces the list: with EU and NA locations, blocking only EU leaves every NA code blocked and
// no EU code.
void block_only_region(std::vector<std::string>& blocked, const std::vector<RelayLocation>& locations, Region r) {
    blocked.clear();
    for (const RelayLocation& l : locations)
        if (l.region != r) blocked.push_back(l.code);
}

// Removes every code of the region, including duplicates, through std::erase.
void allow_region(std::vector<std::string>& blocked, const std::vector<RelayLocation>& locations, Region r) {
    for (const std::string& c : region_codes(locations, r)) remove_code(blocked, c);
}

void block_region(std::vector<std::string>& blocked, const std::vector<RelayLocation>& locations, Region r) {
    append_missing(blocked, region_codes(locations, r));
}

std::string locations_summary(const ServersPage& page) {
    // Shown while no location has arrived yet, including after a failed load.
    if (page.locations().empty()) return "Downloading Valve relay list\xE2\x80\xA6";
    return fmt::format("{} locations \xC2\xB7 relay list rev {}{}", page.locations().size(), page.revision(),
                       page.cached() ? " (cached, offline)" : "");
}

// With no entry yet a placeholder is shown, and an entry with no value reads "timeout". Otherwise
// milliseconds are shown, so 42 gives "42 ms".
std::string ping_text(const PingTable& table, const std::string& code) {
    auto it = table.pings.find(code);
    if (it == table.pings.end()) return "\xE2\x80\xA6";
    if (!it->second) return "timeout";
    return fmt::format("{} ms", *it->second);
}

}  // namespace qm
