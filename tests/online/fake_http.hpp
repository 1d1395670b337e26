// An HttpClient that answers from a queue of canned replies and records every request.
#pragma once

#include <deque>
#include <mutex>

#include "net/http.hpp"
#include "online.hpp"

namespace qm::test {

class FakeHttp : public HttpClient {
public:
    // A reply of this status and body, or a transport failure with this text.
    void reply(int status, std::string body) {
        std::lock_guard lk(m_);
        replies_.push_back(HttpResponse{status, std::move(body)});
    }
    // A reply kept for the first request of this API action: jobs started together send in
    // any order.
    void reply_to(std::string action, int status, std::string body) {
        std::lock_guard lk(m_);
        routed_.emplace_back("\"action\":\"" + action + "\"", HttpResponse{status, std::move(body)});
    }
    void fail(std::string text) {
        std::lock_guard lk(m_);
        replies_.push_back(Error(std::move(text)));
    }
    Result<HttpResponse> send(const HttpRequest& r, const std::function<void(uint64_t)>&) override {
        std::lock_guard lk(m_);
        requests_.push_back(r);
        for (auto it = routed_.begin(); it != routed_.end(); ++it) {
            if (r.body.find(it->first) == std::string::npos) continue;
            HttpResponse out = std::move(it->second);
            routed_.erase(it);
            return out;
        }
        if (replies_.empty()) return Error("no canned reply");
        Result<HttpResponse> out = std::move(replies_.front());
        replies_.pop_front();
        return out;
    }
    std::vector<HttpRequest> requests() {
        std::lock_guard lk(m_);
        return requests_;
    }
    HttpFactory factory() {
        return [this] { return std::shared_ptr<HttpClient>(this, [](HttpClient*) {}); };
    }

private:
    std::mutex m_;
    std::deque<Result<HttpResponse>> replies_;
    std::vector<std::pair<std::string, HttpResponse>> routed_;
    std::vector<HttpRequest> requests_;
};

}  // namespace qm::test
