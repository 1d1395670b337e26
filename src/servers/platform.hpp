// The server picker's calls into the system: ICMP echo, PowerShell without a window, and
// the elevated script run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "servers/server_picker.hpp"

namespace qm::picker_platform {

// One echo with 32 bytes of 'B' and a 900 ms time-out; none when nothing valid came back.
std::optional<uint32_t> icmp_echo(const Ipv4& address);

// Runs `program` with `args`, no window, standard input closed; returns its standard output.
// Fails only when the program cannot be started.
Result<std::string> run_capture(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs the interpreter elevated with `args` and waits at most `timeout`; its exit code.
Result<uint32_t> run_elevated(const std::filesystem::path& interpreter, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout);

// The system folder's powershell.exe on Windows; empty elsewhere.
std::filesystem::path default_interpreter();

}  // namespace qm::picker_platform
