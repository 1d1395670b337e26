#include "platform/single_copy.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/encoding.hpp"
#include "core/handle.hpp"
#include "core/text.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kForwardClass = L"QuellmarkForward";

// The folder's name for the system's objects: its full path in upper case (Windows names
// ignore letter case), hashed to fit and to hold no backslash.
std::wstring object_name(const fs::path& folder) {
    std::wstring path = folder.wstring();
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            full = path;
            break;
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    if (!full.empty()) CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return L"Quellmark-" + utf8_to_wide(hex_encode(sha256_bytes(wide_to_utf8(full))).substr(0, 32));
}

// A mutex is recursive for the thread that owns it: a second hold in this process is refused here.
std::mutex held_mutex;
std::set<std::wstring> held_names;

UINT forward_message() {
    static const UINT message = RegisterWindowMessageW(L"Quellmark.ComeForward");
    return message;
}

LRESULT CALLBACK forward_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* come_forward = reinterpret_cast<std::function<void()>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == forward_message() && come_forward) {
        (*come_forward)();
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete come_forward;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

struct FolderHold::State {
    UniqueObject mutex;
    std::wstring name;
    HWND forward = nullptr;

    ~State() {
        if (forward) DestroyWindow(forward);
        if (!mutex) return;
        ReleaseMutex(mutex.get());
        std::lock_guard lock(held_mutex);
        held_names.erase(name);
    }
};

FolderHold::FolderHold(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderHold::FolderHold(FolderHold&&) noexcept = default;
FolderHold& FolderHold::operator=(FolderHold&&) noexcept = default;
FolderHold::~FolderHold() = default;

Result<std::optional<FolderHold>> hold_folder(const fs::path& folder, std::chrono::milliseconds wait) {
    const std::wstring name = object_name(folder);
    // The session's namespace: another user's session cannot take or squat the name.
    UniqueObject mutex(CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str()));
    if (!mutex) return Error::last_os().context(fmt::format("making the lock of {}", path_display(folder)));
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A copy that ended without letting go (killed) leaves it abandoned: that is free too.
        const DWORD r = WaitForSingleObject(mutex.get(), static_cast<DWORD>(std::max<long long>(left.count(), 0)));
        if (r == WAIT_TIMEOUT) return std::optional<FolderHold>();
        if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED)
            return Error::last_os().context(fmt::format("waiting for the lock of {}", path_display(folder)));
        {
            std::lock_guard lock(held_mutex);
            if (held_names.insert(name).second) {
                auto state = std::make_unique<FolderHold::State>();
                state->mutex = std::move(mutex);
                state->name = name;
                return std::optional<FolderHold>(FolderHold(std::move(state)));
            }
        }
        // Held by this very process, which the wait cannot tell.
        ReleaseMutex(mutex.get());
        if (std::chrono::steady_clock::now() >= end) return std::optional<FolderHold>();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Status FolderHold::answer_forward_requests(std::function<void()> come_forward) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = forward_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kForwardClass;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return Error("the window class for a later start could not be registered");
    // A message-only window: never shown, found by name, served by this thread's message loop.
    HWND hwnd = CreateWindowExW(0, kForwardClass, state_->name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return Error::last_os().context("making the window a later start asks");
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new std::function<void()>(std::move(come_forward))));
    state_->forward = hwnd;
    return {};
}

bool ask_to_come_forward(const fs::path& folder) {
    HWND hwnd = FindWindowExW(HWND_MESSAGE, nullptr, kForwardClass, object_name(folder).c_str());
    if (!hwnd) return false;
    // This start was the user's: it may hand the foreground on to the copy it asks.
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid) AllowSetForegroundWindow(pid);
    return PostMessageW(hwnd, forward_message(), 0, 0) != 0;
}

}  // namespace qm
