/*
 * Runs the loopback test server. The constructor binds an ephemeral port, listens and starts run
 * on a background thread. That thread polls the listener every 20 ms and serves each accepted
 * connection to the end in serve_one before it accepts the next. serve_one either sends the
 * answer_on_connect bytes, or parses one request, records it, and looks up the route by its path
 * without the query, replying 404 when none matches. Routes, recorded requests and on_connect_ are
 * shared with the test thread under mutex_, while stop_ tells the loop and any trickling reply to
 * end.
 */
#include "support/http_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socket_t = SOCKET;
static void close_socket(socket_t s) { closesocket(s); }
static const socket_t bad_socket = INVALID_SOCKET;
static const int send_flags = 0;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using socket_t = int;
static void close_socket(socket_t s) { close(s); }
static const socket_t bad_socket = -1;
static const int send_flags = MSG_NOSIGNAL;  // a client that hung up must not kill the tests
#endif

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/text.hpp"

namespace qm::test {
namespace {

// On Windows, WSAStartup runs once per process through a function-local static initialiser;
// elsewhere this does nothing.
void net_init() {
#ifdef _WIN32
    static bool done = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)done;
#endif
}

// Binding to port 0 lets the OS pick a free port, which getsockname reads back into *port; the
// socket is returned bound but not listening.
socket_t bind_loopback(uint16_t* port) {
    net_init();
    socket_t s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == bad_socket) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return s;
}

// send may take only part of the data, so this loops, capping each call at 1 MiB so the int cast
// cannot overflow; false means an error or a closed peer.
bool send_all(socket_t s, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        int n = ::send(s, data.data() + sent, static_cast<int>(std::min<size_t>(data.size() - sent, 1 << 20)), send_flags);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// A linear scan returning the first case-insensitive match; an absent header and an empty one both
// give "".
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (ascii_iequals(k, name)) return v;
    return {};
}

HttpServer::HttpServer() {
    socket_t s = bind_loopback(&port_);
    if (listen(s, 16) != 0) throw std::runtime_error("listen failed");
    // Held as intptr_t, which can carry both a POSIX int and a Windows SOCKET.
    listener_ = static_cast<intptr_t>(s);
    // Started last, because run reads listener_ as soon as the thread begins.
    thread_ = std::thread([this] { run(); });
}

// run sees stop_ within one 20 ms select timeout; joining before closing keeps the thread from
// using a closed listener.
HttpServer::~HttpServer() {
    stop_ = true;
    thread_.join();
    close_socket(static_cast<socket_t>(listener_));
}

std::string HttpServer::url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

void HttpServer::on(const std::string& path, ScriptedResponse response) {
    // The response is copied into the lambda, so every request to this path gets the same reply.
    on(path, [response](const RecordedRequest&) { return response; });
}

void HttpServer::on(const std::string& path, std::function<ScriptedResponse(const RecordedRequest&)> handler) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier handler for the path and may be called while the server is running.
    routes_[path] = std::move(handler);
}

void HttpServer::redirect(const std::string& path, const std::string& location) {
    std::string target = location.rfind("http", 0) == 0 ? location : url(location);
    on(path, ScriptedResponse{302, {{"Location", target}}, ""});
}

std::vector<RecordedRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can inspect it while the server thread
    // keeps recording.
    return requests_;
}

// The port was free when bound, and after the close nothing listens on it.
uint16_t HttpServer::closed_port() {
    uint16_t port = 0;
    close_socket(bind_loopback(&port));
    return port;
}

void HttpServer::run() {
    socket_t listener = static_cast<socket_t>(listener_);
    while (!stop_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener, &set);
        timeval tv{0, 20000};  // wakes to notice stop_
        // On a timeout or an error, the loop goes back to check stop_; the first argument to
        // select matters only off Windows.
        if (select(static_cast<int>(listener) + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
        socket_t client = accept(listener, nullptr, nullptr);
        if (client == bad_socket) continue;
        // Served synchronously, so a delay or trickle in one reply holds back every later
        // connection.
        serve_one(static_cast<intptr_t>(client));
        close_socket(client);
    }
}

void HttpServer::answer_on_connect(std::string bytes) {
    std::lock_guard lk(mutex_);
    // Applies to connections accepted from now on; an empty string selects read-then-close.
    on_connect_ = std::move(bytes);
}

void HttpServer::serve_one(intptr_t handle) {
    socket_t client = static_cast<socket_t>(handle);
    char buf[16384];
    std::optional<std::string> at_once;
    {
        std::lock_guard lk(mutex_);
        // Copied under the lock, so the test may change it while a connection is being served.
        at_once = on_connect_;
    }
    if (at_once) {
        if (at_once->empty()) {
            // The request is read first: closing on unread bytes would send a reset instead.
            std::string head;
            // Reads until the blank line ending the head, or until the client closes, and then
            // returns with no reply; run then closes the socket.
            while (head.find("\r\n\r\n") == std::string::npos) {
                int n = recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            return;
        }
        send(client, at_once->data(), static_cast<int>(at_once->size()), 0);
        // Closed only once the client has given up, so that it reads these bytes rather than
        // a reset for what it sent and nobody read.
        shutdown(client, 1);  // no more sending
        // Drains until the client closes or fails.
        while (recv(client, buf, sizeof buf, 0) > 0) {
        }
        return;
    }
    std::string data;
    size_t head_end = std::string::npos;
    // A connection that closes before the blank line is neither recorded nor answered.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        int n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
    }
    RecordedRequest req;
    std::string head = data.substr(0, head_end);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "GET /a?b=1 HTTP/1.1", sp1 is 3 and sp2 is 10, so the method is "GET" and the target is
    // "/a?b=1".
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t content_length = 0;
    // Header lines follow the request line. Each is split at its first colon, with leading spaces
    // cut from the value, so "Content-Length:  12" gives "12"; lines without a colon are dropped.
    for (size_t pos = line_end == std::string::npos ? head.size() : line_end + 2; pos < head.size();) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            size_t v = line.find_first_not_of(' ', colon + 1);
            std::string value = v == std::string::npos ? "" : line.substr(v);
            if (ascii_iequals(name, "content-length")) content_length = std::stoul(value);
            req.headers.emplace_back(name, value);
        }
        pos = end + 2;
    }
    // Bytes already read past the head start the body, and more are read until Content-Length is
    // reached or the client stops sending.
    req.body = data.substr(head_end + 4);
    while (req.body.size() < content_length) {
        int n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.body.append(buf, static_cast<size_t>(n));
    }

    std::function<ScriptedResponse(const RecordedRequest&)> handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so requests that get a 404 are recorded too.
        requests_.push_back(req);
        // The query is dropped for the lookup: "/a?b=1" matches the route "/a".
        std::string path = req.target.substr(0, req.target.find('?'));
        auto it = routes_.find(path);
        if (it != routes_.end()) handler = it->second;
    }
    // The handler runs outside the lock, so it can call on or requests without deadlocking on the
    // non-recursive mutex.
    ScriptedResponse resp = handler ? handler(req) : ScriptedResponse{404, {}, "not found"};
    if (resp.delay.count() > 0) std::this_thread::sleep_for(resp.delay);
    // Content-Length is always the body size, even for HEAD, whose body is left out below.
    std::string out = fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n", resp.status,
                                  reason(resp.status), resp.body.size());
    for (const auto& [k, v] : resp.headers) out += fmt::format("{}: {}\r\n", k, v);
    out += "\r\n";
    // head_size marks where the body starts, which is where trickling begins when trickle_head is
    // false.
    size_t head_size = out.size();
    if (req.method != "HEAD") out += resp.body;
    if (resp.trickle.count() <= 0) {
        send_all(client, out);
    } else {
        // Without trickle_head, the head goes out at once and each body byte waits trickle: 3
        // bytes at 100 ms arrive about 300 ms after the head.
        size_t sent = resp.trickle_head ? 0 : head_size;
        if (sent > 0 && !send_all(client, out.substr(0, sent))) return;
        // Ends early when the client hangs up or the server is being torn down.
        for (; sent < out.size() && !stop_; ++sent) {
            auto until = std::chrono::steady_clock::now() + resp.trickle;
            // Sleeping in slices of at most 20 ms lets stop_ cut a long pause short, so the
            // destructor's join is not held up.
            while (!stop_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    until - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
            if (stop_ || !send_all(client, out.substr(sent, 1))) return;
        }
    }
#ifdef _WIN32
    // Half-closes after the reply so the client sees its end; run then closes the socket.
    shutdown(client, SD_SEND);
#else
    shutdown(client, SHUT_WR);
#endif
}

}  // namespace qm::test
