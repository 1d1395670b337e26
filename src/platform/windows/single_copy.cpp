#include "platform/single_copy.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/encoding.hpp"
#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/text.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kForwardClass = L"QuellmarkForward";

std::wstring hashed_name(std::string_view key) {
    return L"Quellmark-" + utf8_to_wide(hex_encode(sha256_bytes(key)).substr(0, 32));
}

// The name earlier versions give the folder: its full path in upper case (Windows names
// ignore letter case), hashed to fit and to hold no backslash. Another spelling of the folder
// (a short name, a subst drive, a junction) gives another name.
std::wstring path_name(const fs::path& folder) {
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
    return hashed_name(wide_to_utf8(full));
}

// The folder's own name, however it is spelt or reached: its volume and its number there.
// None when the system can't tell (the folder can't be opened).
std::optional<std::wstring> folder_name(const fs::path& folder) {
    const UniqueFile dir(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!dir) return std::nullopt;
    // The 128-bit number where the file system has one (ReFS); the older 64-bit one otherwise.
    // (Slow under Wine, which asks for the volume's serial: once a start.)
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(dir.get(), FileIdInfo, &id, sizeof id))
        return hashed_name(fmt::format("id:{:016x}:{}", id.VolumeSerialNumber,
                                       hex_encode(std::string_view(reinterpret_cast<const char*>(id.FileId.Identifier),
                                                                   sizeof id.FileId.Identifier))));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(dir.get(), &info)) return std::nullopt;
    return hashed_name(fmt::format("id:{:016x}:{:08x}{:08x}", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                                   info.nFileIndexLow));
}

// A mutex is recursive for the thread that owns it: a second hold in this process is refused here.
std::mutex held_mutex;
std::set<std::wstring> held_names;

UINT forward_message() {
    static const UINT message = RegisterWindowMessageW(L"Quellmark.ComeForward");
    return message;
}

// The holder's answers to an ask (0 is what an unknown message gets).
constexpr LRESULT kCameForward = 1, kClosing = 2;

LRESULT CALLBACK forward_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* come_forward = reinterpret_cast<std::function<bool()>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == forward_message() && come_forward) return (*come_forward)() ? kCameForward : kClosing;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete come_forward;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Waits for every one of the mutexes up to `wait`; a copy that ended without letting go
// (killed) leaves one abandoned, which is free too. False when another still holds one then.
Result<bool> take_all(const std::vector<HANDLE>& mutexes, std::chrono::milliseconds wait) {
    const DWORD n = static_cast<DWORD>(mutexes.size());
    const DWORD r = WaitForMultipleObjects(n, mutexes.data(), TRUE, static_cast<DWORD>(std::max<long long>(wait.count(), 0)));
    if (r == WAIT_TIMEOUT) return false;
    if (r < WAIT_OBJECT_0 + n || (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + n)) return true;
    return Error::last_os();
}

}  // namespace

struct FolderHold::State {
    // The folder's own, and the one earlier versions take (an update's hand-over).
    std::vector<UniqueObject> mutexes;
    std::wstring name;
    HWND forward = nullptr;

    ~State() {
        if (forward) DestroyWindow(forward);
        if (mutexes.empty()) return;
        for (const UniqueObject& m : mutexes) ReleaseMutex(m.get());
        std::lock_guard lock(held_mutex);
        held_names.erase(name);
    }
};

FolderHold::FolderHold(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderHold::FolderHold(FolderHold&&) noexcept = default;
FolderHold& FolderHold::operator=(FolderHold&&) noexcept = default;
FolderHold::~FolderHold() = default;

Result<std::optional<FolderHold>> hold_folder(const fs::path& folder, std::chrono::milliseconds wait) {
    // Made first, for its number; one that can't be made is known by its path alone.
    (void)create_dir_all(folder);
    const std::wstring legacy = path_name(folder);
    const std::optional<std::wstring> own = folder_name(folder);
    const std::wstring name = own.value_or(legacy);
    std::vector<UniqueObject> mutexes;
    std::vector<HANDLE> handles;
    for (const std::wstring* n : {&name, &legacy}) {
        if (!mutexes.empty() && *n == name) break;
        // The session's namespace: another user's session cannot take or squat the name.
        mutexes.emplace_back(CreateMutexW(nullptr, FALSE, (L"Local\\" + *n).c_str()));
        if (!mutexes.back()) return Error::last_os().context(fmt::format("making the lock of {}", path_display(folder)));
        handles.push_back(mutexes.back().get());
    }
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        Result<bool> taken = take_all(handles, left);
        if (!taken) return std::move(taken).error().context(fmt::format("waiting for the lock of {}", path_display(folder)));
        if (!*taken) return std::optional<FolderHold>();
        {
            std::lock_guard lock(held_mutex);
            if (held_names.insert(name).second) {
                auto state = std::make_unique<FolderHold::State>();
                state->mutexes = std::move(mutexes);
                state->name = name;
                return std::optional<FolderHold>(FolderHold(std::move(state)));
            }
        }
        // Held by this very process, which the wait cannot tell.
        for (HANDLE h : handles) ReleaseMutex(h);
        if (std::chrono::steady_clock::now() >= end) return std::optional<FolderHold>();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Status FolderHold::answer_forward_requests(std::function<bool()> come_forward) {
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
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new std::function<bool()>(std::move(come_forward))));
    state_->forward = hwnd;
    return {};
}

ForwardAnswer ask_to_come_forward(const fs::path& folder, std::chrono::milliseconds wait) {
    // The folder's own name first; an earlier version's holder answers by the path's.
    HWND hwnd = nullptr;
    if (const std::optional<std::wstring> own = folder_name(folder))
        hwnd = FindWindowExW(HWND_MESSAGE, nullptr, kForwardClass, own->c_str());
    if (!hwnd) hwnd = FindWindowExW(HWND_MESSAGE, nullptr, kForwardClass, path_name(folder).c_str());
    if (!hwnd) return ForwardAnswer::none;
    // This start was the user's: it may hand the foreground on to the copy it asks.
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid) AllowSetForegroundWindow(pid);
    DWORD_PTR answer = 0;
    // A holder that has left its message loop (closing) answers nothing, or is gone meanwhile.
    if (!SendMessageTimeoutW(hwnd, forward_message(), 0, 0, SMTO_NORMAL,
                             static_cast<UINT>(std::max<long long>(wait.count(), 1)), &answer))
        return ForwardAnswer::closing;
    // An earlier version answers 0, having come forward.
    return answer == static_cast<DWORD_PTR>(kClosing) ? ForwardAnswer::closing : ForwardAnswer::came_forward;
}

}  // namespace qm
