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

// Every request of the program names it so.
inline constexpr std::string_view kUserAgent = "Quellmark/0.2.0";

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds connect_timeout{15000};
    std::optional<std::chrono::milliseconds> total_timeout;  // none: no limit beyond the connection
    std::string user_agent{kUserAgent};
    uint64_t max_body = 16u << 20;  // a longer body fails the request
};

struct HttpResponse {
    int status = 0;
    std::string body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Follows redirects and accepts gzip. Fails only when no reply was obtained (name lookup,
    // connection, TLS, time-out, a body beyond max_body); a reply of any status is returned.
    // `progress`, when given, gets the running byte count of the body.
    virtual Result<HttpResponse> send(const HttpRequest& request,
                                      const std::function<void(uint64_t)>& progress = {}) = 0;
};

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
