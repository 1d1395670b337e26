#include "ui/runner/session_end.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/job.hpp"

namespace qm {

namespace {

int signal_pipe[2] = {-1, -1};

// Only what a signal handler may do: the signal's number down the pipe, never blocking.
extern "C" void on_end_signal(int sig) {
    const int saved = errno;
    const unsigned char n = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &n, 1);
    errno = saved;
}

}  // namespace

void watch_end_signals(void (*close)()) {
    static std::once_flag once;
    std::call_once(once, [close] {
        // Without the pipe the signals keep ending the process as they did.
        if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
        ::fcntl(signal_pipe[1], F_SETFL, ::fcntl(signal_pipe[1], F_GETFL) | O_NONBLOCK);
        spawn_detached(
            [close] {
                int received = 0;
                for (;;) {
                    unsigned char n = 0;
                    const ssize_t r = ::read(signal_pipe[0], &n, 1);
                    if (r < 0 && errno == EINTR) continue;
                    if (r != 1) return;
                    if (++received > 1) std::_Exit(128 + n);
                    close();
                }
            },
            [](std::string) {});
        struct sigaction action {};
        action.sa_handler = on_end_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
            struct sigaction before {};
            if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            ::sigaction(sig, &action, nullptr);
        }
    });
}

void watch_session_end(GLFWwindow*, std::function<void()>) {}

}  // namespace qm
