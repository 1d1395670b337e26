// Runs the program with --diagnose in temporary Steam (HOME) and settings (APPDATA) folders,
// with a settings file in place whose bytes must survive the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/fs.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace qm::test {

class DiagnoseRun {
public:
    static constexpr const char* kSettings = "[ui]\naccent = [1, 2, 3]\n";

    DiagnoseRun() { appdata.write("Quellmark/config.toml", kSettings); }

    ProgramRun run() const {
        return run_program(program_path(), {"--diagnose"},
                           {{"APPDATA", path_display(appdata.path())}, {"HOME", path_display(home.path())},
                            {"XDG_DATA_HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}});
    }

    void expect_settings_untouched() const {
        size_t entries = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(appdata.path());
             it != std::filesystem::recursive_directory_iterator(); ++it)
            ++entries;
        EXPECT_EQ(entries, 2u) << "the settings folder gained or lost entries";
        EXPECT_EQ(appdata.read("Quellmark/config.toml"), kSettings);
    }

    TempDir home;     // Steam's files live under it
    TempDir appdata;  // the settings folder's parent
};

// Makes `steam` the Steam folder the program finds, with `active` as Steam's signed-in
// account, for the life of the object: Steam's registry.vdf under HOME on Linux; on Windows
// the Steam registry values, only when this machine has none (a real Steam installation is
// never touched), removed afterwards. Without a `steam` folder only the check for an
// existing installation is made.
class SteamRegistration {
public:
    SteamRegistration(const DiagnoseRun& run, const std::optional<std::filesystem::path>& steam,
                      std::optional<std::uint32_t> active);
    ~SteamRegistration();
    SteamRegistration(const SteamRegistration&) = delete;
    SteamRegistration& operator=(const SteamRegistration&) = delete;

    const std::optional<std::string>& skip_reason() const { return skip_; }

private:
    std::optional<std::string> skip_;
    bool created_ = false;
};

}  // namespace qm::test
