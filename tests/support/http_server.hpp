// A small HTTP/1.1 server on 127.0.0.1 for tests: scripted replies by path, every request
// recorded, one connection at a time on its own thread, "Connection: close" on each reply.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::test {

struct ScriptedResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the reply is sent
    // When set, the reply goes out one byte at a time with this pause before each byte:
    // from its first byte (trickle_head) or from the body's first byte.
    std::chrono::milliseconds trickle{0};
    bool trickle_head = false;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (any case), or "".
    std::string header(std::string_view name) const;
};

class HttpServer {
public:
    HttpServer();  // binds an ephemeral port and starts serving
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string url(std::string_view path) const;

    // The reply for a path (the target without its query). Unknown paths get 404.
    void on(const std::string& path, ScriptedResponse response);
    // A reply computed per request.
    void on(const std::string& path, std::function<ScriptedResponse(const RecordedRequest&)> handler);
    // From now on every connection gets these bytes at once, before anything is read, and is
    // closed: a server of another protocol. With none, each request is read and the
    // connection closed without a reply.
    void answer_on_connect(std::string bytes);
    // A 302 to `location` (a path on this server, or a whole address).
    void redirect(const std::string& path, const std::string& location);

    std::vector<RecordedRequest> requests() const;

    // A port on 127.0.0.1 that nothing listens on (bound, then closed).
    static uint16_t closed_port();

private:
    void run();
    void serve_one(intptr_t client);

    intptr_t listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::function<ScriptedResponse(const RecordedRequest&)>> routes_;
    std::vector<RecordedRequest> requests_;
    std::optional<std::string> on_connect_;
    std::thread thread_;
};

}  // namespace qm::test
