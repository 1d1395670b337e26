#include "platform/http.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.hpp"

namespace qm {
namespace {

bool has_framing_byte(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

constexpr std::string_view kTooLong = "the reply is longer than ";

}  // namespace

Status check_request(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || has_framing_byte(name) || name.find(':') != std::string::npos)
            return Error("refusing to send a request with an invalid header name");
        // The value is left out: it may be a token.
        if (has_framing_byte(value))
            return Error(fmt::format("refusing to send the header {} with a line break or NUL in its value", name));
    }
    if (has_framing_byte(request.user_agent)) return Error("refusing to send a user agent with a line break or NUL");
    return {};
}

Error body_too_long(uint64_t max_body) { return Error(fmt::format("{}{} bytes", kTooLong, max_body)); }

bool is_body_too_long(const Error& e) { return !e.chain().empty() && e.root().starts_with(kTooLong); }

Error stall_error(std::chrono::milliseconds stall) {
    if (stall.count() % 1000 == 0) return Error(fmt::format("the server sent nothing for {} seconds", stall.count() / 1000));
    return Error(fmt::format("the server sent nothing for {} ms", stall.count()));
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
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
    } else if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
    }
    std::string_view port = authority.substr(host.size());
    if (!port.empty()) {
        if (port[0] != ':' || port.size() > 6) return false;
        for (char c : port.substr(1))
            if (c < '0' || c > '9') return false;
    }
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
