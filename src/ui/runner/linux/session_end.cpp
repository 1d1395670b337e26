#include "ui/runner/session_end.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/job.hpp"
#include "platform/console.hpp"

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

// Xlib's, declared here for the one call made through them: the library is the window
// system's (loaded with GLFW), looked up at run time, and its display is never looked into.
struct XDisplay;
using XIOErrorHandler = int (*)(XDisplay*);
using XSetIOErrorHandlerFn = XIOErrorHandler (*)(XIOErrorHandler);

void (*display_lost_save)() = nullptr;

// Xlib ends the process when this returns: the save runs first, then the process ends here.
extern "C" int on_display_lost(XDisplay*) {
    static std::atomic<bool> entered{false};
    // A window-system call made while saving finds the same broken connection.
    if (!entered.exchange(true) && display_lost_save) display_lost_save();
    write_stderr("Error: the connection to the display was lost\n");
    std::_Exit(1);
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
                EndSignals signals;
                for (;;) {
                    unsigned char n = 0;
                    const ssize_t r = ::read(signal_pipe[0], &n, 1);
                    if (r < 0 && errno == EINTR) continue;
                    if (r != 1) return;
                    switch (signals.on_signal(std::chrono::steady_clock::now())) {
                    case EndSignals::Step::Close:
                        close();
                        break;
                    case EndSignals::Step::Wait:
                        break;
                    case EndSignals::Step::EndNow:
                        std::_Exit(128 + n);
                    }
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

void watch_display_loss(void (*save_now)()) {
    display_lost_save = save_now;
    auto set_handler = reinterpret_cast<XSetIOErrorHandlerFn>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (set_handler) set_handler(on_display_lost);
}

void watch_session_end(GLFWwindow*, std::function<void()>) {}

}  // namespace qm
