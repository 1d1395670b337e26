// The system ending the process or the user's session, handed to the window so that it
// closes as its close button does and nothing pending is lost.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

struct GLFWwindow;

namespace qm {

// What a session-end signal does. The first asks for the close; more within kEndSignalGrace
// of it are the same ending told again (a logout sends SIGTERM and SIGHUP at once) and leave
// the close to save; one after that ends the process at once, in case the close is stuck.
inline constexpr std::chrono::seconds kEndSignalGrace{5};
class EndSignals {
public:
    enum class Step { Close, Wait, EndNow };
    Step on_signal(std::chrono::steady_clock::time_point now);

private:
    std::optional<std::chrono::steady_clock::time_point> first_;
};

// Linux: SIGTERM (a logout), SIGHUP and SIGINT call `close` on a thread of their own, as
// EndSignals says. A signal the process was started with ignored stays ignored. Once per
// process. Windows: nothing.
void watch_end_signals(void (*close)());

// Linux: a connection to the display that breaks (the X server went away) calls `save_now`
// on the thread whose window-system call found it, and the process ends right after: the
// window system allows no return to the program. Windows: nothing.
void watch_display_loss(void (*save_now)());

// Windows: the end of the user's session (WM_ENDSESSION) calls `end_now` inside the window's
// procedure, which returns only after it: the system may end the process right after. An
// empty `end_now` lets the window go. Linux: nothing.
void watch_session_end(GLFWwindow* window, std::function<void()> end_now);

}  // namespace qm
