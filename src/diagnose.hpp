// The diagnostic report printed by --diagnose: what the program can see on this machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "crosshair/crosshair.hpp"
#include "watcher/vibrance.hpp"
#include "platform/system.hpp"

namespace qm {

// Prints the report to standard output. Every failure becomes a line of the report.
void print_diagnostic_report();

// The report's pieces, each ending in a line break.
// The vibrance lines, from the result of opening the backend.
std::string vibrance_report_lines(Result<NvapiBackend> opened);

// Names of the crosshair styles; "Unknown" above 9.
std::string_view crosshair_style_name(std::uint8_t style);
// "Crosshair: <code> (<style name>, length .., gap .., thickness ..)", without the line break.
std::string crosshair_report_text(std::string_view share_code, const Crosshair& c);

// Debug forms: a quoted text with \\, \" and control characters escaped, and optional values
// as "None" or "Some(...)".
std::string debug_text(std::string_view s);
std::string debug_path(const std::filesystem::path& p);
std::string debug_optional_id(const std::optional<std::uint32_t>& id);
std::string debug_optional_path(const std::optional<std::filesystem::path>& p);
// Some(Foreground { exe: "..", monitor: ".." }) or None.
std::string debug_optional_foreground(const std::optional<Foreground>& f);

}  // namespace qm
