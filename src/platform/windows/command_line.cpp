/*
 * Builds CreateProcessW command lines by putting each piece, the program's own path included,
 * through quote_argument; arguments arrive as UTF-8 and are widened first.
 */
#include "platform/windows/command_line.hpp"

#include "core/text.hpp"

namespace qm {

std::wstring quote_argument(std::wstring_view arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count literally unless a quote follows them.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring command_line(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    std::wstring cmd = quote_argument(exe.native());
    for (const std::string& a : args) {
        cmd += L' ';
        cmd += quote_argument(utf8_to_wide(a));
    }
    return cmd;
}

}  // namespace qm
