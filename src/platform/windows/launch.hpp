// Starting programs: the one launcher every caller on Windows goes through (explorer,
// the updated program, the firewall runner's interpreter, elevated or not).
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/handle.hpp"

namespace qm {

struct LaunchOptions {
    // The program by full path; none lets CreateProcessW take it from the command line.
    std::optional<std::filesystem::path> application;
    // The whole command line; with `elevated`, the parameters after the program.
    std::wstring command_line;
    bool inherit_handles = false;
    bool no_window = false;
    // The child's standard handles (inheritable); all three are set when any is.
    HANDLE std_in = nullptr;
    HANDLE std_out = nullptr;
    HANDLE std_err = nullptr;
    // Through the shell with the "runas" verb (the consent prompt), window hidden.
    bool elevated = false;
};

// Starts the program and gives back its process handle; the thread handle is closed.
// An error (GetLastError's) when it could not be started. Elevated, the handle can be
// empty: the shell started something it gives no handle for.
Result<UniqueObject> launch(const LaunchOptions& options);

}  // namespace qm
