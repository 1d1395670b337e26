/*
 * Hooks the GLFW window's procedure to catch the session end, which GLFW does not report, and
 * hands every other message to GLFW; the signal and display watches do nothing here.
 */
#include "ui/runner/session_end.hpp"

#include <windows.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <utility>

namespace qm {

namespace {

// GLFW's own procedure, kept while the hook is installed and null otherwise.
WNDPROC glfw_proc = nullptr;
std::function<void()> session_ends;

// GLFW's procedure answers everything but the end of the session, which it does not report.
LRESULT CALLBACK session_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // A zero wparam means the session is not ending, so the message goes to GLFW.
    if (msg == WM_ENDSESSION && wparam && session_ends) {
        session_ends();
        return 0;
    }
    return CallWindowProcW(glfw_proc, hwnd, msg, wparam, lparam);
}

}  // namespace

void watch_end_signals(void (*)()) {}

void watch_display_loss(void (*)()) {}

void watch_session_end(GLFWwindow* window, std::function<void()> end_now) {
    HWND hwnd = glfwGetWin32Window(window);
    if (!hwnd) return;
    // An empty callback puts GLFW's procedure back and clears the hook.
    if (!end_now) {
        if (glfw_proc) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(glfw_proc));
        glfw_proc = nullptr;
        session_ends = nullptr;
        return;
    }
    session_ends = std::move(end_now);
    // The hook is installed only once; later calls just replace the callback.
    if (!glfw_proc)
        glfw_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(session_proc)));
}

}  // namespace qm
