// The command line that opens a folder in explorer.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// "<windows folder>\explorer.exe", from the system's own Windows folder; empty when the
// system doesn't say.
std::wstring explorer_path();

// The program path and the folder, each quoted.
std::wstring explorer_command_line(std::wstring_view explorer, std::wstring_view folder);

}  // namespace qm
