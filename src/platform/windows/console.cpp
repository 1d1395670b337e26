/*
 * Console text for a Windows program: arguments are read from the wide command line as UTF-8, and
 * output goes to the standard handles, as wide text to a console and as raw UTF-8 bytes otherwise.
 * attach_parent_console joins the starting process's console, once, so that output can reach it.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <mutex>

#include "core/handle.hpp"
#include "core/text.hpp"
#include "platform/console.hpp"

namespace qm {

// argc and argv are ignored in favor of the wide command line, so names outside the ANSI code page
// survive; a failed split gives an empty list.
std::vector<std::string> command_line_args(int, char**) {
    std::vector<std::string> out;
    int n = 0;
    const UniqueLocal<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &n));
    if (!argv) return out;
    for (int i = 0; i < n; ++i) out.push_back(wide_to_utf8(argv.get()[i]));
    return out;
}

namespace {
std::once_flag attach_once;
bool attached = false;

// A console gets wide text; a pipe or file gets the UTF-8 bytes (keeps redirection working).
void write_handle(DWORD which, std::string_view s) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        std::wstring w = utf8_to_wide(s);
        DWORD put = 0;
        WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &put, nullptr);
        return;
    }
    const char* d = s.data();
    size_t left = s.size();
    // WriteFile may take only part; the loop continues from there and gives up silently on an
    // error or no progress.
    while (left > 0) {
        DWORD put = 0;
        if (!WriteFile(h, d, static_cast<DWORD>(left), &put, nullptr) || put == 0) return;
        d += put;
        left -= put;
    }
}
}  // namespace

void attach_parent_console() {
    std::call_once(attach_once, [] { attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0; });
}

void write_stdout(std::string_view s) { write_handle(STD_OUTPUT_HANDLE, s); }
void write_stderr(std::string_view s) { write_handle(STD_ERROR_HANDLE, s); }
void flush_output() {}
void tell_user(std::string_view s) {
    // Written to stderr first, since the message box blocks until the user dismisses it.
    write_stderr(std::string(s) + "\n");
    MessageBoxW(nullptr, utf8_to_wide(s).c_str(), L"Quellmark", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace qm
