// The system ending the process or the user's session, handed to the window so that it
// closes as its close button does and nothing pending is lost.
#pragma once

#include <functional>

struct GLFWwindow;

namespace qm {

// Linux: SIGTERM (a logout), SIGHUP and SIGINT call `close` on a thread of their own; a
// second one ends the process at once, in case the first close cannot finish. A signal the
// process was started with ignored stays ignored. Once per process. Windows: nothing.
void watch_end_signals(void (*close)());

// Windows: the end of the user's session (WM_ENDSESSION) calls `end_now` inside the window's
// procedure, which returns only after it: the system may end the process right after. An
// empty `end_now` lets the window go. Linux: nothing.
void watch_session_end(GLFWwindow* window, std::function<void()> end_now);

}  // namespace qm
