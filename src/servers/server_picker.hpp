// The server picker's model: Valve's relay list (download, cache, regions), the ping
// table, and the firewall rules that block chosen relay locations.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "platform/http.hpp"

namespace qm {

// World regions; the value order is the display order.
enum class Region : uint8_t { Europe = 0, NorthAmerica, SouthAmerica, Asia, China, MiddleEast, Africa, Oceania };
inline constexpr int kRegionCount = 8;
std::string_view region_name(Region r);

using Ipv4 = std::array<uint8_t, 4>;  // network order

struct RelayLocation {
    std::string code;
    std::string desc;           // the code when the list gives no description
    std::vector<Ipv4> relays;   // never empty
    Region region = Region::Europe;
    bool operator==(const RelayLocation&) const = default;
};

struct RelayList {
    uint64_t revision = 0;
    std::vector<RelayLocation> locations;
    bool cached = false;  // read from sdr_config.json because the download failed
};

inline constexpr std::string_view kRelayListUrl = "https://api.steampowered.com/ISteamApps/GetSDRConfig/v1/?appid=730";
inline constexpr uint64_t kRelayListMaxBytes = 10485760;

// Dotted-decimal IPv4: four octets 0..255, no leading zeros, nothing else.
std::optional<Ipv4> parse_ipv4(std::string_view text);
std::string format_ipv4(const Ipv4& a);

// Location codes end up in firewall rule names and in an elevated PowerShell script, so only
// short ASCII letter, digit, '-' and '_' codes are accepted.
bool is_safe_location_code(std::string_view code);

Region region_of_pop(std::string_view desc, const std::vector<double>& geo);
Result<RelayList> parse_relay_list(std::string_view bytes);
std::filesystem::path relay_cache_path();
// Downloads the list (caching a valid body), or falls back to the cached copy.
Result<RelayList> load_relay_list(HttpClient& http);

// ---- Pings ----

struct PingTable {
    std::unordered_map<std::string, std::optional<uint32_t>> pings;
    size_t pending_pings = 0;
};

// One ICMP echo to the address; the round trip in ms, none without a valid answer.
std::optional<uint32_t> ping_relay(const Ipv4& address);
using PingFn = std::function<std::optional<uint32_t>(const Ipv4&)>;
// The better of the first two relays' times.
std::optional<uint32_t> ping_location(const RelayLocation& location, const PingFn& ping = ping_relay);
void record_ping(PingTable& table, const std::string& code, std::optional<uint32_t> ms);
uint32_t ping_key(const PingTable& table, const RelayLocation& location);
// Codes without a measured time of 120 ms or less, in list order.
std::vector<std::string> high_ping_codes(const std::vector<RelayLocation>& locations, const PingTable& table);
// Indexes of `locations` stably ordered by ping_key.
std::vector<size_t> ping_order(const std::vector<RelayLocation>& locations, const PingTable& table);

// ---- Firewall ----

inline constexpr std::string_view kRulePrefix = "Quellmark block ";

// How PowerShell is started. On Windows `interpreter` is the system's powershell.exe and the apply runs
// elevated; elsewhere there is no interpreter unless one is set (tests put a stub there).
struct FirewallRunner {
    std::filesystem::path interpreter;
    std::filesystem::path temp_dir;
    std::chrono::milliseconds apply_timeout{120000};
    static FirewallRunner system();
};

std::optional<std::string> code_from_rule_name(std::string_view line);
// The codes of a listing's output, sorted, without duplicates.
std::set<std::string> codes_from_listing(std::string_view output);
std::vector<std::string> quoted_addresses(const std::vector<Ipv4>& relays);
// The description text with every kind of single quote and every control character removed.
std::string clean_description(std::string_view desc);
// A PowerShell expression for the text in pure ASCII: a single-quoted string, or pieces
// joined with [char] codes for quotes, control and non-ASCII characters.
std::string ps_text(std::string_view text);
// The whole text of quellmark_servers.ps1, pure ASCII; fails on a code that is not safe to write.
Result<std::string> firewall_script(const std::vector<RelayLocation>& locations);
// The command the elevated PowerShell runs: it reads the script at `script_path` and runs it
// only when its SHA-256 matches `script`.
std::string firewall_launcher(const std::filesystem::path& script_path, std::string_view script);
// The -EncodedCommand form of a command: Base64 of its UTF-16LE text.
std::string encoded_command(std::string_view command);

Result<std::set<std::string>> read_firewall_rules(const FirewallRunner& runner);
Status apply_firewall_rules(const FirewallRunner& runner, const std::vector<RelayLocation>& locations);

}  // namespace qm
