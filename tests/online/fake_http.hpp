// An HttpClient that answers from a queue of canned replies and records every request.
// Its state is shared with the clients it hands out, so a job still running after the
// test has ended touches nothing that is gone.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/http.hpp"
#include "online/online.hpp"

namespace qm::test {

class FakeHttp : public HttpClient {
    struct State {
        std::mutex m;
        std::deque<Result<HttpResponse>> replies;
        std::vector<std::pair<std::string, HttpResponse>> routed;
        std::vector<HttpRequest> requests;

        Result<HttpResponse> answer(const HttpRequest& r) {
            std::lock_guard lk(m);
            requests.push_back(r);
            for (auto it = routed.begin(); it != routed.end(); ++it) {
                if (r.body.find(it->first) == std::string::npos) continue;
                HttpResponse out = std::move(it->second);
                routed.erase(it);
                return out;
            }
            if (replies.empty()) return Error("no canned reply");
            Result<HttpResponse> out = std::move(replies.front());
            replies.pop_front();
            return out;
        }
    };
    class Client : public HttpClient {
    public:
        explicit Client(std::shared_ptr<State> s) : s_(std::move(s)) {}
        Result<HttpResponse> send(const HttpRequest& r, const std::function<void(uint64_t)>&) override {
            return s_->answer(r);
        }

    private:
        std::shared_ptr<State> s_;
    };

public:
    // A reply of this status and body, or a transport failure with this text.
    void reply(int status, std::string body) {
        std::lock_guard lk(s_->m);
        s_->replies.emplace_back(HttpResponse{status, std::move(body)});
    }
    // A reply kept for the first request of this API action: jobs started together send in
    // any order.
    void reply_to(std::string action, int status, std::string body) {
        std::lock_guard lk(s_->m);
        s_->routed.emplace_back("\"action\":\"" + action + "\"", HttpResponse{status, std::move(body)});
    }
    void fail(std::string text) {
        std::lock_guard lk(s_->m);
        s_->replies.push_back(Error(std::move(text)));
    }
    Result<HttpResponse> send(const HttpRequest& r, const std::function<void(uint64_t)>&) override {
        return s_->answer(r);
    }
    std::vector<HttpRequest> requests() {
        std::lock_guard lk(s_->m);
        return s_->requests;
    }
    HttpFactory factory() {
        return [s = s_] { return std::make_shared<Client>(s); };
    }

private:
    std::shared_ptr<State> s_ = std::make_shared<State>();
};

}  // namespace qm::test
