/*
 * Runs a built program with its output and error written to files in a temporary folder, its input
 * read from NUL and the environment changed only while it runs. Both files are then read back with
 * CRLF turned into LF.
 */
#include <windows.h>

#include "core/fs.hpp"
#include "platform/windows/command_line.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace qm::test {

std::filesystem::path program_path() {
    // Without a path for the test binary, this falls back to a bare relative name.
    return current_exe_path().value_or(std::filesystem::path(L"quellmark_tests.exe")).parent_path() / L"quellmark.exe";
}

namespace {
std::string no_cr(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}
}  // namespace

ProgramRun run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env) {
    TempDir tmp;
    // Inheritable handles, passed on because CreateProcessW is given TRUE for inheritance.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileW((tmp / "out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW((tmp / "err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);

    std::vector<std::unique_ptr<ScopedEnv>> scoped;
    // Set in this process, and inherited by the child because no environment block is passed.
    for (const auto& [k, v] : env) scoped.push_back(std::make_unique<ScopedEnv>(k.c_str(), v));

    std::wstring cmd = command_line(exe, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    ProgramRun r;
    if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.exit_code = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Restores the environment and closes the files before reading them, so TempDir can delete
    // them on return.
    scoped.clear();
    CloseHandle(out);
    CloseHandle(err);
    CloseHandle(in);
    r.out = no_cr(tmp.read("out"));
    r.err = no_cr(tmp.read("err"));
    return r;
}

}  // namespace qm::test
