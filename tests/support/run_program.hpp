// Runs a program of the build (the real executable) and collects what it printed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

struct ProgramRun {
    int exit_code = -1;
    std::string out;  // standard output, with "\r\n" turned into "\n"
    std::string err;  // standard error, likewise
};

// The program `quellmark` (`quellmark.exe`) built beside the test binary.
std::filesystem::path program_path();

// Runs `exe` with `args`, the environment changed by `env` (a none value removes the
// variable), and waits for it to end.
ProgramRun run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env = {});

}  // namespace qm::test
