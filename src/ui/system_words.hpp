// Texts of the window that name what the system underneath does for the program, so that
// each build says what is true of it.
#pragma once

#include <string_view>

namespace qm::words {

#ifdef _WIN32
inline constexpr std::string_view kLoginKept = "Your login is kept only on this PC, encrypted for your Windows account.";
inline constexpr std::string_view kAutostart = "Start with Windows (minimized)";
inline constexpr std::string_view kPickerHint =
    "Blocks Valve relay locations in Windows Firewall so matchmaking skips them. While disabled, nothing is changed "
    "and no administrator prompt appears.";
// Shown where the system's PowerShell or NVIDIA's driver can't be (neither happens on Windows).
inline constexpr std::string_view kNoFirewall = "Firewall: Windows PowerShell was not found.";
inline constexpr std::string_view kNoVibrance = "Digital vibrance is not available on this system.";
// The "Pick running app…" list when it is empty.
inline constexpr std::string_view kNoRunningApps = "No running program with a window was found.";
#else
inline constexpr std::string_view kLoginKept =
    "Your login is kept only on this PC, encrypted with a key that only your user account can read.";
inline constexpr std::string_view kAutostart = "Start when you log in (minimized)";
inline constexpr std::string_view kPickerHint =
    "Blocking relay locations needs Windows Firewall: this Linux build pings and keeps your choices, but blocks "
    "nothing.";
inline constexpr std::string_view kNoFirewall = "Firewall: blocks need Windows - nothing is blocked here.";
inline constexpr std::string_view kNoVibrance =
    "Digital vibrance needs Windows and NVIDIA's driver: this Linux build keeps your levels, but changes no display.";
inline constexpr std::string_view kNoRunningApps =
    "Listing running programs needs Windows: type the program's name or use Browse\xE2\x80\xA6 instead.";
#endif

}  // namespace qm::words
