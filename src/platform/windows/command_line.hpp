// Command lines for CreateProcessW, built so that the started program's C runtime (and
// CommandLineToArgvW) splits them back into the same arguments.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One argument in double quotes, with backslashes before a quote (and before the closing
// quote) doubled and quotes escaped. Always quoted: explorer also splits at commas.
std::wstring quote_argument(std::wstring_view arg);

// The program's path, then the arguments (UTF-8), each quoted, separated by blanks.
std::wstring command_line(const std::filesystem::path& exe, const std::vector<std::string>& args);

}  // namespace qm
