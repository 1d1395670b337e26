// An HttpClient that answers from a queue of canned replies and records every request.
// Its state is shared with the clients it hands out, so a job still running after the
// test has ended touches nothing that is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/http.hpp"
#include "online/online.hpp"
#include "support/wait.hpp"

namespace qm::test {

class FakeHttp : public HttpClient {
public:
    // A reply held back until released: the request is recorded at once, its answer waits.
    class Gate {
    public:
        void release() {
            {
                std::lock_guard lk(m_);
                open_ = true;
            }
            cv_.notify_all();
        }
        // Never longer than a test may wait, so a forgotten gate can't hang a job for good.
        void wait() {
            std::unique_lock lk(m_);
            cv_.wait_for(lk, kWaitLimit, [&] { return open_; });
        }

    private:
        std::mutex m_;
        std::condition_variable cv_;
        bool open_ = false;
    };

private:
    struct Routed {
        std::string match;
        HttpResponse response;
        std::shared_ptr<Gate> gate;  // none: answered at once
    };
    struct State {
        std::mutex m;
        std::deque<Result<HttpResponse>> replies;
        std::vector<Routed> routed;
        std::vector<HttpRequest> requests;
        std::vector<std::shared_ptr<Gate>> gates;

        Result<HttpResponse> answer(const HttpRequest& r) {
            std::unique_lock lk(m);
            requests.push_back(r);
            for (auto it = routed.begin(); it != routed.end(); ++it) {
                if (r.body.find(it->match) == std::string::npos) continue;
                HttpResponse out = std::move(it->response);
                std::shared_ptr<Gate> gate = std::move(it->gate);
                routed.erase(it);
                lk.unlock();
                if (gate) gate->wait();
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
    FakeHttp() = default;
    FakeHttp(const FakeHttp&) = delete;
    FakeHttp& operator=(const FakeHttp&) = delete;
    // Held replies still waiting go out: no job thread outlives the test blocked.
    ~FakeHttp() override {
        std::lock_guard lk(s_->m);
        for (const auto& g : s_->gates) g->release();
    }

    // A reply of this status and body, or a transport failure with this text.
    void reply(int status, std::string body) {
        std::lock_guard lk(s_->m);
        s_->replies.emplace_back(HttpResponse{status, std::move(body)});
    }
    // A reply kept for the first request of this API action: jobs started together send in
    // any order.
    void reply_to(std::string action, int status, std::string body) {
        std::lock_guard lk(s_->m);
        s_->routed.push_back({"\"action\":\"" + action + "\"", HttpResponse{status, std::move(body)}, nullptr});
    }
    // As reply_to, but the answer waits for the gate's release(): jobs then finish in the
    // order the test chooses.
    std::shared_ptr<Gate> hold_to(std::string action, int status, std::string body) {
        auto gate = std::make_shared<Gate>();
        std::lock_guard lk(s_->m);
        s_->routed.push_back({"\"action\":\"" + action + "\"", HttpResponse{status, std::move(body)}, gate});
        s_->gates.push_back(gate);
        return gate;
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
