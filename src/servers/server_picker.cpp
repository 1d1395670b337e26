/*
 * Turns the relay-list JSON into relay locations, keeping only those with a safe code and at least
 * one parseable IPv4 address, sorted by region and then description. load_relay_list tries the
 * download first, caches a body only after it parses, and otherwise falls back to the cached file.
 * Pings take the better of a location's first two relays and go into a PingTable, whose keys order
 * and filter locations. The firewall side lists existing rules through a windowless PowerShell and
 * maps rule names back to codes. An apply writes a pure-ASCII script to the temp folder, runs an
 * elevated PowerShell whose encoded launcher checks the script's SHA-256 before running it, and
 * then deletes the file.
 */
#include "server_picker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "settings/config.hpp"
#include "core/fs.hpp"
#include "core/json_depth.hpp"
#include "core/text.hpp"
#include "core/encoding.hpp"
#include "platform.hpp"

namespace qm {

using nlohmann::json;

std::string_view region_name(Region r) {
    switch (r) {
    case Region::Europe: return "Europe";
    case Region::NorthAmerica: return "North America";
    case Region::SouthAmerica: return "South America";
    case Region::Asia: return "Asia";
    case Region::China: return "China";
    case Region::MiddleEast: return "Middle East";
    case Region::Africa: return "Africa";
    case Region::Oceania: return "Oceania";
    }
    // Reached only for a value outside the named enumerators, such as a cast integer.
    return "";
}

std::optional<Ipv4> parse_ipv4(std::string_view text) {
    if (text.size() > 15) return std::nullopt;
    Ipv4 out{};
    size_t i = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
        const size_t start = i;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) value = value * 10 + unsigned(text[i++] - '0');
        const size_t len = i - start;
        // The loop stops after three digits, so "1234" leaves a fourth digit where a '.' is
        // expected and fails. "256" fails the range check, "01" fails the leading-zero rule, and a
        // lone "0" passes.
        if (len == 0 || value > 255 || (len > 1 && text[start] == '0')) return std::nullopt;
        out[size_t(octet)] = uint8_t(value);
    }
    if (i != text.size()) return std::nullopt;
    return out;
}

std::string format_ipv4(const Ipv4& a) { return fmt::format("{}.{}.{}.{}", a[0], a[1], a[2], a[3]); }

bool is_safe_location_code(std::string_view code) {
    if (code.empty() || code.size() > 32) return false;
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Missing geo entries read as 0, so an empty geo gives (0,0), which lands in Africa. The order of
// the tests matters: "China" in the description wins over any position. The Middle East box is
// tested before Africa because it overlaps x < 52, y < 35. Examples: (151,-33) gives Oceania and
// (-70,-33) gives South America.
Region region_of_pop(std::string_view desc, const std::vector<double>& geo) {
    const double x = geo.size() > 0 ? geo[0] : 0.0;
    const double y = geo.size() > 1 ? geo[1] : 0.0;
    if (desc.find("China") != std::string_view::npos) return Region::China;
    if (x > 100 && y < -10) return Region::Oceania;
    if (x < -30) return y > 12 ? Region::NorthAmerica : Region::SouthAmerica;
    if (x >= 45 && x < 63 && y >= 10 && y < 40) return Region::MiddleEast;
    if (x < 52 && y < 35) return Region::Africa;
    if (x < 45) return Region::Europe;
    return Region::Asia;
}

namespace {

// The fields of one JSON entry as read, before any address is checked.
struct SdrPop {
    std::string desc;
    std::vector<double> geo;
    std::vector<std::string> relays;  // the ipv4 texts
};

Error format_error(std::string what) { return Error(std::move(what)).context("unexpected relay list format"); }

// A missing key leaves its field empty. A present key of the wrong type, or a relay without an
// "ipv4" string, fails the whole list.
Result<SdrPop> read_pop(const std::string& code, const json& v) {
    if (!v.is_object()) return format_error(fmt::format("location {} is not in the expected form", code));
    SdrPop pop;
    if (auto it = v.find("desc"); it != v.end()) {
        if (!it->is_string()) return format_error(fmt::format("the name of location {} is not text", code));
        pop.desc = it->get<std::string>();
    }
    if (auto it = v.find("geo"); it != v.end()) {
        const std::string bad_geo = fmt::format("the position of location {} is not a list of numbers", code);
        if (!it->is_array()) return format_error(bad_geo);
        for (const json& n : *it) {
            if (!n.is_number()) return format_error(bad_geo);
            pop.geo.push_back(n.get<double>());
        }
    }
    if (auto it = v.find("relays"); it != v.end()) {
        if (!it->is_array()) return format_error(fmt::format("the relays of location {} are not a list", code));
        for (const json& r : *it) {
            if (!r.is_object()) return format_error(fmt::format("a relay of location {} is not in the expected form", code));
            auto ip = r.find("ipv4");
            if (ip == r.end()) return format_error(fmt::format("a relay of location {} has no address", code));
            if (!ip->is_string()) return format_error(fmt::format("a relay address of location {} is not text", code));
            pop.relays.push_back(ip->get<std::string>());
        }
    }
    return pop;
}

// Bad addresses are dropped one by one. The location itself is dropped, not reported, when its
// code is unsafe or no address parses, which keeps relays non-empty.
std::optional<RelayLocation> location_from_pop(const std::string& code, const SdrPop& pop) {
    // The code names firewall rules and goes into an elevated script.
    if (!is_safe_location_code(code)) return std::nullopt;
    RelayLocation loc;
    for (const std::string& text : pop.relays)
        if (auto a = parse_ipv4(text)) loc.relays.push_back(*a);
    if (loc.relays.empty()) return std::nullopt;
    loc.region = region_of_pop(pop.desc, pop.geo);
    loc.code = code;
    loc.desc = pop.desc.empty() ? code : pop.desc;
    return loc;
}

}  // namespace

Result<RelayList> parse_relay_list(std::string_view bytes) {
    // The nesting depth is checked before the full parse is attempted.
    if (auto deep = check_json_depth(bytes); !deep) return format_error(deep.error().display());
    json doc;
    try {
        doc = json::parse(bytes.begin(), bytes.end());
    } catch (const json::parse_error& e) {
        return format_error(fmt::format("it is not valid JSON (error at byte {})", e.byte));
    } catch (const json::exception&) {
        return format_error("it is not valid JSON");
    }
    if (!doc.is_object()) return format_error("it is not a list of relay locations");
    auto rev = doc.find("revision");
    if (rev == doc.end()) return format_error("its revision number is missing");
    // A negative or fractional revision fails, since only values parsed as unsigned integers pass.
    if (!rev->is_number_unsigned()) return format_error("its revision number is not a whole number");
    auto pops = doc.find("pops");
    if (pops == doc.end()) return format_error("its locations are missing");
    if (!pops->is_object()) return format_error("its locations are not in the expected form");

    RelayList out;
    out.revision = rev->get<uint64_t>();
    // The reader's map is ordered by code; a code given twice holds its later value.
    for (auto it = pops->begin(); it != pops->end(); ++it) {
        auto pop = read_pop(it.key(), it.value());
        // A malformed entry fails the whole list, whereas an unsafe code only drops that entry.
        if (!pop) return std::move(pop).error();
        if (auto loc = location_from_pop(it.key(), *pop)) out.locations.push_back(std::move(*loc));
    }
    // The stable sort keeps the reader's code order for entries with equal region and description.
    std::stable_sort(out.locations.begin(), out.locations.end(), [](const RelayLocation& a, const RelayLocation& b) {
        if (a.region != b.region) return a.region < b.region;
        return a.desc < b.desc;
    });
    return out;
}

std::filesystem::path relay_cache_path() { return settings_dir() / "sdr_config.json"; }

namespace {

// The downloaded list; a body that is a valid list is cached as received.
Result<RelayList> download_relay_list(HttpClient& http) {
    HttpRequest req;
    req.url = std::string(kRelayListUrl);
    req.max_body = kRelayListMaxBytes;
    auto resp = http.send(req);
    // What fails here is told inside "couldn't download the relay list (...)".
    if (!resp) return std::move(resp).error();
    // Any non-2xx answer counts as a failure, so the caller falls back to the cache.
    if (resp->status < 200 || resp->status > 299) return Error(fmt::format("the server answered HTTP {}", resp->status));
    if (!is_valid_utf8(resp->body)) return Error("the download is not UTF-8 text");
    auto list = parse_relay_list(resp->body);
    if (!list) return list;
    // A failed cache write still returns the fresh list.
    if (create_dir_all(settings_dir())) (void)write_file_atomic(relay_cache_path(), resp->body);
    return list;
}

}  // namespace

// A fresh list returns at once. When the cached copy is read but fails to parse, its own error is
// returned without the download's error.
Result<RelayList> load_relay_list(HttpClient& http) {
    auto fresh = download_relay_list(http);
    if (fresh) return fresh;
    auto cached = read_file(relay_cache_path());
    if (!cached) {
        const std::string failed = fmt::format("couldn't download the relay list ({})", fresh.error().display());
        // For example: "couldn't download the relay list (the server answered HTTP 503) and no
        // cached copy exists".
        if (cached.error().is_not_found()) return Error(failed + " and no cached copy exists");
        return std::move(cached).error().context(failed + " and the cached copy can't be read");
    }
    auto list = parse_relay_list(*cached);
    // The flag lets the page say that the list came from the cached copy.
    if (list) list->cached = true;
    return list;
}

// ---- Pings ----

std::optional<uint32_t> ping_relay(const Ipv4& address) { return picker_platform::icmp_echo(address); }

std::optional<uint32_t> ping_location(const RelayLocation& location, const PingFn& ping) {
    std::optional<uint32_t> best;
    // At most two relays are pinged, and a location with one relay is pinged once. If the times
    // are 40 and none, best is 40. Best stays none only when every tried ping fails.
    for (size_t i = 0; i < location.relays.size() && i < 2; ++i) {
        auto t = ping(location.relays[i]);
        if (t && (!best || *t < *best)) best = t;
    }
    return best;
}

void record_ping(PingTable& table, const std::string& code, std::optional<uint32_t> ms) {
    // A repeated code overwrites its earlier time and still counts down.
    table.pings[code] = ms;
    // The counter stops at zero, so extra results never wrap it.
    if (table.pending_pings > 0) --table.pending_pings;
}

uint32_t ping_key(const PingTable& table, const RelayLocation& location) {
    auto it = table.pings.find(location.code);
    // Unmeasured and timed-out locations both map to UINT32_MAX, so they sort last and count as
    // high.
    if (it == table.pings.end() || !it->second) return UINT32_MAX;
    return *it->second;
}

std::vector<std::string> high_ping_codes(const std::vector<RelayLocation>& locations, const PingTable& table) {
    std::vector<std::string> out;
    for (const RelayLocation& l : locations)
        if (ping_key(table, l) > 120) out.push_back(l.code);
    return out;
}

std::vector<size_t> ping_order(const std::vector<RelayLocation>& locations, const PingTable& table) {
    std::vector<size_t> idx(locations.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // Stability keeps list order among equal keys, including all unmeasured locations at the end.
    std::stable_sort(idx.begin(), idx.end(),
                     [&](size_t a, size_t b) { return ping_key(table, locations[a]) < ping_key(table, locations[b]); });
    return idx;
}

// ---- Firewall ----

FirewallRunner FirewallRunner::system() {
    FirewallRunner r;
    r.interpreter = picker_platform::default_interpreter();
    std::error_code ec;
    // The error_code overload does not throw; on failure temp_dir is left empty.
    r.temp_dir = std::filesystem::temp_directory_path(ec);
    return r;
}

std::optional<std::string> code_from_rule_name(std::string_view line) {
    std::string_view t = trim(line);
    // The prefix must match exactly after trimming, so "Quellmark block par" gives "par". The code
    // is not checked for safety here.
    if (t.substr(0, kRulePrefix.size()) != kRulePrefix) return std::nullopt;
    return std::string(t.substr(kRulePrefix.size()));
}

std::set<std::string> codes_from_listing(std::string_view output) {
    // Decode lossily first, so that invalid bytes become U+FFFD.
    const std::string text = to_valid_utf8(output);
    std::set<std::string> codes;
    size_t start = 0;
    // Using <= lets a last line without '\n' be read. Text ending in '\n' yields one final empty
    // line, which is ignored.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // Handles CRLF output.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto c = code_from_rule_name(line)) codes.insert(std::move(*c));
        start = end + 1;
    }
    return codes;
}

std::vector<std::string> quoted_addresses(const std::vector<Ipv4>& relays) {
    std::vector<std::string> out;
    out.reserve(relays.size());
    for (const Ipv4& a : relays) out.push_back(fmt::format("'{}'", format_ipv4(a)));
    return out;
}

std::string clean_description(std::string_view desc) {
    std::string out;
    for (size_t i = 0; i < desc.size();) {
        // next_code_point advances i past the decoded character.
        const char32_t c = next_code_point(desc, i);
        // PowerShell ends a single-quoted string at any of these quote marks.
        if (c == U'\'' || (c >= 0x2018 && c <= 0x201B)) continue;
        // Drops C0 controls, DEL and C1 controls.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) continue;
        append_utf8(out, c);
    }
    return out;
}

// For example, "a'b" gives the pieces 'a', [char]0x0027 and 'b', joined as ('a'+[char]0x0027+'b').
std::string ps_text(std::string_view text) {
    // Single-quoted pieces hold only printable ASCII other than quotes; everything else is a
    // [char] code. PowerShell reads the result the same in every code page.
    std::vector<std::string> pieces;
    std::string plain;
    auto flush = [&] {
        if (!plain.empty()) pieces.push_back("'" + plain + "'");
        plain.clear();
    };
    auto code = [&](uint32_t unit) {
        flush();
        pieces.push_back(fmt::format("[char]0x{:04X}", unit));
    };
    for (size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        const bool quote = c == U'\'' || (c >= 0x2018 && c <= 0x201B);
        if (c >= 0x20 && c < 0x7F && !quote) {
            plain += static_cast<char>(c);
        } else if (c >= 0x10000) {
            // Characters above U+FFFF become a UTF-16 surrogate pair. For U+1F600, 0xF600 >> 10 =
            // 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
            code(0xD800 + ((c - 0x10000) >> 10));
            code(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            code(static_cast<uint32_t>(c));
        }
    }
    flush();
    if (pieces.empty()) return "''";
    // A single plain piece needs no parentheses.
    if (pieces.size() == 1 && pieces[0].front() == '\'') return pieces[0];
    // A leading string makes '+' join texts; [char] + [char] would add numbers.
    if (pieces[0].front() != '\'') pieces.insert(pieces.begin(), "''");
    return fmt::format("({})", fmt::join(pieces, "+"));
}

Result<std::string> firewall_script(const std::vector<RelayLocation>& locations) {
    // Stop makes any failing cmdlet end the script, which the launcher's catch turns into exit 1.
    std::string s = "$ErrorActionPreference = 'Stop'\n";
    // Every rule with the prefix is removed first, so an apply replaces the whole set. An empty
    // list only removes rules.
    s += fmt::format("Get-NetFirewallRule -DisplayName '{}*' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\n",
                     kRulePrefix);
    for (const RelayLocation& l : locations) {
        if (!is_safe_location_code(l.code))
            return Error(fmt::format("refusing to block a location with an unsafe code ({} bytes)", l.code.size()));
        if (l.relays.empty()) return Error(fmt::format("location {} has no relay addresses", l.code));
        const std::vector<std::string> addrs = quoted_addresses(l.relays);
        const std::string list = fmt::format("{}", fmt::join(addrs, ","));
        const std::string desc = ps_text("Quellmark: block Valve relays in " + clean_description(l.desc));
        // Each location gets two rules, one per direction.
        for (const char* dir : {"Outbound", "Inbound"})
            s += fmt::format(
                "New-NetFirewallRule -DisplayName '{}{}' -Description {} -Direction {} "
                "-Action Block -Profile Any -RemoteAddress @({}) | Out-Null\n",
                kRulePrefix, l.code, desc, dir, list);
    }
    return s;
}

// The launcher exits 3 on a hash mismatch, 1 when the script throws, and 0 otherwise. Decoding the
// bytes as ASCII matches firewall_script's pure-ASCII output. Doubled braces are literal braces
// for fmt.
std::string firewall_launcher(const std::filesystem::path& script_path, std::string_view script) {
    // The script file sits in the user's temp folder, where any program of the user could
    // replace it before the elevated start: the elevated side reads it once, runs it only if
    // it is byte for byte what was written, and runs the bytes it checked.
    return fmt::format(
        "$ErrorActionPreference = 'Stop'\n"
        "$b = [IO.File]::ReadAllBytes({})\n"
        "$h = -join ([Security.Cryptography.SHA256]::Create().ComputeHash($b) | ForEach-Object {{ $_.ToString('x2') }})\n"
        "if ($h -ne '{}') {{ exit 3 }}\n"
        "try {{ & ([ScriptBlock]::Create([Text.Encoding]::ASCII.GetString($b))) }} catch {{ exit 1 }}\n"
        "exit 0\n",
        ps_text(path_display(script_path)), hex_encode(sha256_bytes(script)));
}

// Each UTF-16 unit is written low byte first, so 'A' becomes 0x41 0x00 before Base64.
std::string encoded_command(std::string_view command) {
    const std::u16string units = utf8_to_utf16(command);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return base64_encode(bytes);
}

Result<std::set<std::string>> read_firewall_rules(const FirewallRunner& runner) {
    const std::string command =
        fmt::format("Get-NetFirewallRule -DisplayName '{}*' -ErrorAction SilentlyContinue | ForEach-Object {{ $_.DisplayName }}",
                    kRulePrefix);
    // The listing runs unelevated, and with no interpreter it fails before any process is started.
    if (runner.interpreter.empty()) return Error("PowerShell is not available on this system").context("running PowerShell");
    auto out = picker_platform::run_capture(runner.interpreter, {"-NoProfile", "-NonInteractive", "-Command", command});
    if (!out) return std::move(out).error().context("running PowerShell");
    // A listing with no matching rules gives an empty set, not an error.
    return codes_from_listing(*out);
}

Status apply_firewall_rules(const FirewallRunner& runner, const std::vector<RelayLocation>& locations) {
    // The script is built before the interpreter is checked, so an unsafe code fails even where
    // there is no PowerShell.
    auto script = firewall_script(locations);
    if (!script) return std::move(script).error();
    if (runner.interpreter.empty()) return Error("PowerShell is not available on this system").context("running PowerShell");
    // The fixed name means each apply overwrites the previous file.
    const std::filesystem::path path = runner.temp_dir / "quellmark_servers.ps1";
    if (auto w = write_file_atomic(path, *script); !w) return std::move(w).error().context("writing firewall script");
    auto code = picker_platform::run_elevated(
        runner.interpreter,
        {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-EncodedCommand",
         encoded_command(firewall_launcher(path, *script))},
        runner.apply_timeout);
    // Whatever happened, no elevated script is left behind for a later run to pick up.
    (void)remove_file(path);
    if (!code) return std::move(code).error();
    // A non-zero exit, such as the launcher's 3 on a hash mismatch, becomes this error.
    if (*code != 0) return Error(fmt::format("firewall update failed (exit code {})", *code));
    return {};
}

}  // namespace qm
