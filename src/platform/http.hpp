// HTTPS requests. The real client is WinHTTP on Windows and libcurl on Linux; everything
// that talks to a server takes an HttpClient so tests can answer from a fake or from a
// server on 127.0.0.1.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace qm {

// "Quellmark/<the built version>": every request of the program names it so.
std::string default_user_agent();

// The slowest body a transfer accepts: each `window` from the start of the request must
// bring at least bytes_per_second * window of body (waiting for the reply counts as nothing
// received), so a server that trickles or stops sending ends the transfer.
struct RateFloor {
    uint64_t bytes_per_second = 0;
    std::chrono::milliseconds window{0};
    bool operator==(const RateFloor&) const = default;
};

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds connect_timeout{15000};
    // Holds for the whole request: name lookup, connection, sending, the wait for the
    // headers and the body. Fails with total_time_error(); none: no limit beyond the connection.
    std::optional<std::chrono::milliseconds> total_timeout;
    // A body slower than this fails with too_slow_error(); none: no floor.
    std::optional<RateFloor> rate_floor;
    // False: a 3xx reply is returned as it is and its Location is never visited, so the
    // headers and body go to no other address.
    bool follow_redirects = true;
    std::string user_agent = default_user_agent();
    uint64_t max_body = 16u << 20;  // a longer body fails the request
};

struct HttpResponse {
    int status = 0;
    std::string body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Follows redirects when asked and accepts gzip. Fails only when no reply was obtained
    // (a refused request, name lookup, connection, TLS, time-out, a body beyond max_body);
    // a reply of any status is returned. A body beyond max_body fails with body_too_long().
    // `progress`, when given, gets the running byte count of the body.
    virtual Result<HttpResponse> send(const HttpRequest& request,
                                      const std::function<void(uint64_t)>& progress = {}) = 0;
};

// Refuses what would let a value change the request's framing: a header name or value or
// the user agent holding CR, LF or NUL (a name also ':' or nothing). Both clients check
// this before anything is built or sent.
Status check_request(const HttpRequest& request);

// The failures the clients report in the same words on both systems.
Error body_too_long(uint64_t max_body);
Error total_time_error(std::chrono::milliseconds total);
Error too_slow_error(const RateFloor& floor);
bool is_body_too_long(const Error& e);

// The network failures met most often, told in the program's own words on both systems
// (the clients' own texts are terse, or under Wine missing), each ending with the client's
// code in parentheses.
enum class NetFailure : uint8_t { NameNotFound, CannotConnect, TimedOut, SecureFailed, ConnectionLost, NoReply };
// Which of them a libcurl result code or a WinHTTP error code stands for; none for the rest.
std::optional<NetFailure> curl_net_failure(int code);
std::optional<NetFailure> winhttp_net_failure(unsigned long code);
// `code` is the client's own, as "curl error 6" or "os error 12007".
Error net_failure_error(NetFailure kind, std::string_view host, std::string_view code);
// A reply status with which a gateway in front of a server says the server is down or
// restarting (502, 503, 504): the address is right, the server is away for now.
bool is_server_away_status(int status);
// What the user reads then: "the {server} is unavailable right now (HTTP {status}) - try again later".
std::string server_away_text(std::string_view server, int status);
// The host of an address as written ("quellmark.app" of "https://quellmark.app:443/api");
// empty when there is none.
std::string url_host(std::string_view url);

// Both clients' watch over a running request: the total limit and the rate floor.
class TransferLimits {
public:
    using Clock = std::chrono::steady_clock;
    explicit TransferLimits(const HttpRequest& request, Clock::time_point start = Clock::now());
    // The failure once a limit has run out, given the body's byte count so far.
    Status check(uint64_t received, Clock::time_point now);
    // When check() must run next to notice a limit on time; time_point::max() when none is set.
    Clock::time_point next_check() const;

private:
    Clock::time_point start_;
    std::optional<std::chrono::milliseconds> total_;
    std::optional<RateFloor> floor_;
    Clock::time_point window_end_;
    uint64_t window_start_bytes_ = 0;
};

// True for "http://" with a loopback host (localhost, 127.x.x.x, [::1]) and at most a port,
// judged on the parsed host: the only place a plain http request may carry anything secret
// (the cloud API's password and token) or fetch an update.
bool is_loopback_http_url(std::string_view url);

// The platform's client.
std::shared_ptr<HttpClient> make_http_client();

// A client that fails every request with `reason`, for where no network may be used.
class FailingHttpClient final : public HttpClient {
public:
    explicit FailingHttpClient(std::string reason) : reason_(std::move(reason)) {}
    Result<HttpResponse> send(const HttpRequest&, const std::function<void(uint64_t)>&) override {
        return Error(reason_);
    }

private:
    std::string reason_;
};

}  // namespace qm
