// Questions to the operating system (running processes, the foreground window, the
// window list, the screen), data protection of the saved login, and autostart.
// The queries never fail: whatever cannot be read gives none, false or a shorter list.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

#ifdef _WIN32
struct HWND__;
#endif

namespace qm {

// The program that owns the foreground window.
struct Foreground {
    std::string exe;      // file name of the process image, such as "cs2.exe"
    std::string monitor;  // device name of the nearest monitor, such as \\.\DISPLAY1
    bool operator==(const Foreground&) const = default;
};

// One program with a visible titled window.
struct RunningApp {
    std::string exe;    // image file name, in the letter case of the image path
    std::string title;  // title of one of its windows
    bool operator==(const RunningApp&) const = default;
};

// Window list being built: lower-cased file name to the first window met for it.
using RunningAppMap = std::map<std::string, RunningApp>;

// None on Linux, where no counterpart is needed.
std::optional<Foreground> foreground_process();
std::optional<std::string> process_image_path(std::uint32_t pid);
// The last component of a path split the Windows way ('\' and '/'); the whole text when
// there is none (a bare root, a path ending in "..").
std::string file_name_text(std::string_view path);
// True when a running process has this executable file name, compared in Unicode lower
// case. On Linux a process named like `exe_name` without its ".exe" counts too, so that
// "cs2.exe" also finds the game's native "cs2".
bool is_process_running(std::string_view exe_name);
// The question "does a process of this file name run?" as the callers take it: the real
// is_process_running in the program, a fake in tests, so that a game the player has open
// never changes a test's verdict.
using ProcessProbe = std::function<bool(std::string_view exe_name)>;
// Programs with a visible titled window, one per file name, sorted by lower-cased name.
// Empty on Linux.
std::vector<RunningApp> list_running_apps();
// Adds a window of the program at `image_path` unless that program is already there.
void add_running_app(RunningAppMap& map, std::string_view image_path, std::string title);
std::vector<RunningApp> running_apps_in_order(const RunningAppMap& map);
#ifdef _WIN32
// The EnumWindows step of list_running_apps; always true so the enumeration goes on.
bool collect_visible_window(HWND__* window, RunningAppMap& map);
#endif
// Names the calling thread for debuggers and crash reports (Linux shows 15 bytes of it);
// nothing happens where the system can't.
void set_current_thread_name(std::string_view name);
// The calling thread's name; empty when the system can't tell.
std::string current_thread_name();

// Height of the primary screen in pixels; 0 when unknown (always on Linux).
int primary_screen_height();

// The fixed optional-entropy text both protection calls pass (27 ASCII characters).
inline constexpr std::string_view kProtectionEntropy = "Quellmark saved login key 1";
static_assert(kProtectionEntropy.size() == 27);

// Protects bytes for the current user: Windows data protection; on Linux an authenticated
// cipher with a random per-user key kept outside the settings folder.
Result<std::string> protect_data(std::string_view plain);
Result<std::string> unprotect_data(std::string_view protected_bytes);

// The autostart command, "\"<exe>\" --minimized", the one form for the Run value and the
// desktop entry's Exec line. The Run value is built wide, from the native path, so that no
// name is bent by a text conversion.
std::string autostart_command(std::string_view exe_path);
std::wstring autostart_command(std::wstring_view exe_path);
bool autostart_enabled();
// Writes or removes the autostart entry; the entry of the program's former name
// ("Fernhollow") goes in both cases, but only after a new entry was written.
Status set_autostart(bool enabled);
// At start: an autostart value written under the program's former name is rewritten
// as the current one; every failure is ignored.
void rewrite_legacy_autostart();

}  // namespace qm
