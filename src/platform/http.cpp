/*
 * Holds what the WinHTTP and libcurl clients share, so both behave and word their failures alike.
 * A client calls check_request before it builds anything. While a body arrives, it feeds the
 * running byte count to a TransferLimits and waits no longer than next_check(). It maps its own
 * error codes to a NetFailure, which net_failure_error words using the host from url_host. The
 * too-long, total-time and too-slow errors come from here too, and is_body_too_long recognises the
 * first by its fixed text prefix.
 */
#include "platform/http.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/build_info.hpp"
#include "core/text.hpp"

namespace qm {
namespace {

// The explicit length of 3 keeps the NUL in the set; the literal alone would end at the NUL and
// search only for CR and LF.
bool has_framing_byte(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// Shared by body_too_long and is_body_too_long, which recognises the error only by this prefix.
constexpr std::string_view kTooLong = "the reply is longer than ";

}  // namespace

Status check_request(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        // An empty name, or one holding ':', would let the value's text be read as part of the
        // header name.
        if (name.empty() || has_framing_byte(name) || name.find(':') != std::string::npos)
            return Error("refusing to send a request with an invalid header name");
        // The value is left out: it may be a token.
        if (has_framing_byte(value))
            return Error(fmt::format("refusing to send the header {} with a line break or NUL in its value", name));
    }
    // Checked last: a bad header is reported before a bad user agent.
    if (has_framing_byte(request.user_agent)) return Error("refusing to send a user agent with a line break or NUL");
    return {};
}

// For example, a max_body of 16777216 gives "the reply is longer than 16777216 bytes".
Error body_too_long(uint64_t max_body) { return Error(fmt::format("{}{} bytes", kTooLong, max_body)); }

// An error with an empty chain never matches; otherwise only its root text is compared with the
// prefix.
bool is_body_too_long(const Error& e) { return !e.chain().empty() && e.root().starts_with(kTooLong); }

namespace {

std::string duration_text(std::chrono::milliseconds d) {
    // Whole seconds are worded in seconds, singular only at exactly 1000 ms: 30000 gives "30
    // seconds", 1000 gives "1 second", 1500 gives "1500 ms", and 0 gives "0 seconds".
    if (d.count() % 1000 == 0) return fmt::format("{} second{}", d.count() / 1000, d.count() == 1000 ? "" : "s");
    return fmt::format("{} ms", d.count());
}

}  // namespace

std::string default_user_agent() { return fmt::format("Quellmark/{}", kRunningVersion); }

Error total_time_error(std::chrono::milliseconds total) {
    return Error(fmt::format("the server took longer than {} to answer", duration_text(total)));
}

Error too_slow_error(const RateFloor& floor) {
    return Error(fmt::format("the server sent less than {} bytes a second for {}", floor.bytes_per_second,
                             duration_text(floor.window)));
}

// Any code not listed yields none, leaving the wording to the caller.
std::optional<NetFailure> curl_net_failure(int code) {
    switch (code) {
    case 6: return NetFailure::NameNotFound;     // CURLE_COULDNT_RESOLVE_HOST
    case 7: return NetFailure::CannotConnect;    // CURLE_COULDNT_CONNECT
    case 28: return NetFailure::TimedOut;        // CURLE_OPERATION_TIMEDOUT
    case 35:                                     // CURLE_SSL_CONNECT_ERROR
    case 58:                                     // CURLE_SSL_CERTPROBLEM
    case 59:                                     // CURLE_SSL_CIPHER
    case 60:                                     // CURLE_PEER_FAILED_VERIFICATION
    case 77:                                     // CURLE_SSL_CACERT_BADFILE
    case 83:                                     // CURLE_SSL_ISSUER_ERROR
    case 91: return NetFailure::SecureFailed;    // CURLE_SSL_INVALIDCERTSTATUS
    case 8:                                      // CURLE_WEIRD_SERVER_REPLY
    case 52: return NetFailure::NoReply;         // CURLE_GOT_NOTHING
    case 55:                                     // CURLE_SEND_ERROR
    case 56: return NetFailure::ConnectionLost;  // CURLE_RECV_ERROR
    default: return std::nullopt;
    }
}

std::optional<NetFailure> winhttp_net_failure(unsigned long code) {
    switch (code) {
    case 12007: return NetFailure::NameNotFound;     // ERROR_WINHTTP_NAME_NOT_RESOLVED
    case 12029: return NetFailure::CannotConnect;    // ERROR_WINHTTP_CANNOT_CONNECT
    case 12002: return NetFailure::TimedOut;         // ERROR_WINHTTP_TIMEOUT
    case 12037:                                      // ERROR_WINHTTP_SECURE_CERT_DATE_INVALID
    case 12038:                                      // ERROR_WINHTTP_SECURE_CERT_CN_INVALID
    case 12045:                                      // ERROR_WINHTTP_SECURE_INVALID_CA
    case 12057:                                      // ERROR_WINHTTP_SECURE_CERT_REV_FAILED
    case 12157:                                      // ERROR_WINHTTP_SECURE_CHANNEL_ERROR
    case 12169:                                      // ERROR_WINHTTP_SECURE_INVALID_CERT
    case 12170:                                      // ERROR_WINHTTP_SECURE_CERT_REVOKED
    case 12175: return NetFailure::SecureFailed;     // ERROR_WINHTTP_SECURE_FAILURE
    case 12030: return NetFailure::ConnectionLost;   // ERROR_WINHTTP_CONNECTION_ERROR
    case 12152: return NetFailure::NoReply;          // ERROR_WINHTTP_INVALID_SERVER_RESPONSE
    default: return std::nullopt;
    }
}

Error net_failure_error(NetFailure kind, std::string_view host, std::string_view code) {
    // With no host known, the messages say "the server".
    const std::string who = host.empty() ? std::string("the server") : std::string(host);
    switch (kind) {
    case NetFailure::NameNotFound:
        return Error(fmt::format("the server name {} was not found - check the address and the internet connection ({})",
                                 who, code));
    case NetFailure::CannotConnect:
        return Error(fmt::format(
            "couldn't connect to {} - the server may be down, or a firewall or proxy is in the way ({})", who, code));
    case NetFailure::TimedOut:
        return Error(fmt::format("{} did not answer in time - check the internet connection ({})", who, code));
    case NetFailure::SecureFailed:
        return Error(fmt::format("the secure connection to {} failed - check the computer's date and time, and any "
                                 "proxy or antivirus that inspects secure connections ({})",
                                 who, code));
    case NetFailure::ConnectionLost:
        return Error(fmt::format("the connection to {} broke off before a reply came ({})", who, code));
    case NetFailure::NoReply:
        return Error(fmt::format("{} sent no reply that could be read - check the server address ({})", who, code));
    }
    // Reached only for a value outside the enumerators; the bare client code is then the whole
    // message.
    return Error(std::string(code));
}

bool is_server_away_status(int status) { return status == 502 || status == 503 || status == 504; }

std::string server_away_text(std::string_view server, int status) {
    return fmt::format("the {} is unavailable right now (HTTP {}) - try again later", server, status);
}

// The text from just after "://" up to the first '/', '?' or '#' is the authority. Without a
// scheme, the authority starts at the beginning of the text.
std::string url_host(std::string_view url) {
    const size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (authority.starts_with("[")) {
        const size_t close = authority.find(']');
        // A bracketed IPv6 host keeps its brackets: "[::1]:8080" gives "[::1]". With no closing
        // bracket, the whole authority is returned.
        return std::string(close == std::string_view::npos ? authority : authority.substr(0, close + 1));
    }
    // The port is cut off at the first ':': "example.org:443" gives "example.org".
    return std::string(authority.substr(0, std::min(authority.find(':'), authority.size())));
}

TransferLimits::TransferLimits(const HttpRequest& request, Clock::time_point start)
    : start_(start), total_(request.total_timeout), floor_(request.rate_floor) {
    // The first window starts with the request, so the wait for the reply counts against the
    // floor. window_end_ is set only when a floor is given.
    if (floor_) window_end_ = start + floor_->window;
}

Status TransferLimits::check(uint64_t received, Clock::time_point now) {
    // The total limit is checked first, so it is what gets reported when both have run out.
    if (total_ && now - start_ >= *total_) return total_time_error(*total_);
    if (floor_ && now >= window_end_) {
        // What the window must have brought, in whole bytes, rounded up.
        uint64_t need = (floor_->bytes_per_second * static_cast<uint64_t>(floor_->window.count()) + 999) / 1000;
        if (received - window_start_bytes_ < need) return too_slow_error(*floor_);
        window_start_bytes_ = received;
        // The next window is measured from this check, not from the old window end, so a late
        // check never shortens it.
        window_end_ = now + floor_->window;
    }
    return {};
}

// The earlier of the total deadline and the current window's end.
TransferLimits::Clock::time_point TransferLimits::next_check() const {
    Clock::time_point next = Clock::time_point::max();
    if (total_) next = start_ + *total_;
    if (floor_) next = std::min(next, window_end_);
    return next;
}

bool is_loopback_http_url(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || !ascii_iequals(url.substr(0, scheme.size()), scheme)) return false;
    std::string_view rest = url.substr(scheme.size());
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    // Only host[:port]: user information or a backslash would let parsers disagree on the host.
    std::string_view host = authority;
    if (authority.starts_with("[")) {
        size_t close = authority.find(']');
        // An unclosed bracket is refused outright.
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
    } else if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
    }
    // Whatever follows the host must be ':' and at most five digits. A bare ':' passes, and
    // anything after a bracketed host that does not start with ':' fails.
    std::string_view port = authority.substr(host.size());
    if (!port.empty()) {
        if (port[0] != ':' || port.size() > 6) return false;
        for (char c : port.substr(1))
            if (c < '0' || c > '9') return false;
    }
    // "localhost" matches in any case; of the bracketed forms, only the exact text "[::1]"
    // matches.
    if (ascii_iequals(host, "localhost") || host == "[::1]") return true;
    // 127.0.0.0/8 in dotted decimal: four numbers 0..255, the first 127.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t end = std::min(host.find('.', i), host.size());
        std::string_view n = host.substr(i, end - i);
        if (n.empty() || n.size() > 3 || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(n)) > 255)
            return false;
        ++parts;
        i = end + 1;
    }
    return parts == 4;
}

}  // namespace qm
