// The program's only ways to run work off the GUI thread: an unbounded channel, a repaint
// handle that is safe after the window is gone, and a detached job start that stops the
// process when the thread cannot be started and turns what the job throws into its error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qm {

template <class T>
class Channel {
    struct State {
        std::mutex m;
        std::condition_variable cv;
        std::deque<T> q;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {}
        void send(T v) const {
            std::lock_guard lk(s_->m);
            s_->q.push_back(std::move(v));
            s_->cv.notify_one();
        }

    private:
        std::shared_ptr<State> s_;
    };
    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {}
        std::optional<T> try_recv() const {
            std::lock_guard lk(s_->m);
            if (s_->q.empty()) return std::nullopt;
            T v = std::move(s_->q.front());
            s_->q.pop_front();
            return v;
        }
        // Waits at most `timeout` for a message; none when the time ran out.
        template <class Rep, class Period>
        std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) const {
            std::unique_lock lk(s_->m);
            if (!s_->cv.wait_for(lk, timeout, [&] { return !s_->q.empty(); })) return std::nullopt;
            T v = std::move(s_->q.front());
            s_->q.pop_front();
            return v;
        }

    private:
        std::shared_ptr<State> s_;
    };

    static std::pair<Sender, Receiver> make() {
        auto s = std::make_shared<State>();
        return {Sender(s), Receiver(s)};
    }
};

// Asks the window for a new frame. The runner disarms it when the window goes away;
// a request after that does nothing.
class RepaintHandle {
public:
    explicit RepaintHandle(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
    void request() {
        std::lock_guard lk(m_);
        if (wake_) wake_();
    }
    void disarm() {
        std::lock_guard lk(m_);
        wake_ = nullptr;
    }

private:
    std::mutex m_;
    std::function<void()> wake_;
};
using Repaint = std::shared_ptr<RepaintHandle>;

// Starts a thread running `body` that nobody joins; false when the system refused it.
// Every thread that is not joined starts here.
bool start_detached_thread(std::function<void()> body);

// Starts a detached thread running `fn`. A failed start stops the process. Nothing leaves the
// thread: whatever `fn` throws is handed to `failed` as its text ("out of memory" for a
// failed allocation), so that the job reports it as its error like any other.
void spawn_detached(std::function<void()> fn, std::function<void(std::string)> failed);

// Runs `work` on a job thread, sends its one result and asks for a repaint. When `work`
// throws, the message sent is `failed` of the error's text.
template <class T, class F, class G>
void spawn_job(typename Channel<T>::Sender tx, Repaint repaint, F work, G failed) {
    // One message a job: a failure after the result was sent (the repaint) sends no second one.
    auto sent = std::make_shared<bool>(false);
    spawn_detached(
        [tx, repaint, sent, work = std::move(work)]() mutable {
            tx.send(work());
            *sent = true;
            if (repaint) repaint->request();
        },
        [tx, repaint, sent, failed = std::move(failed)](std::string what) {
            if (*sent) return;
            tx.send(failed(std::move(what)));
            if (repaint) repaint->request();
        });
}

// Stops the process with a message on standard error.
[[noreturn]] void fatal(const char* what);

}  // namespace qm
