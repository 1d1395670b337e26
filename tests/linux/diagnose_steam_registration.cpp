#include <fmt/format.h>

#include "diagnose_program.hpp"

namespace qm::test {

namespace {
std::string vdf_text(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}
}  // namespace

SteamRegistration::SteamRegistration(const DiagnoseRun& run, const std::optional<std::filesystem::path>& steam,
                                     std::optional<std::uint32_t> active) {
    if (!steam) return;
    std::string active_entry =
        active ? fmt::format("\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{{\n\t\t\t\t\t\t\"ActiveUser\"\t\t\"{}\"\n\t\t\t\t\t}}\n", *active)
               : std::string();
    run.home.write(".steam/registry.vdf",
                   fmt::format("\"Registry\"\n{{\n\t\"HKCU\"\n\t{{\n\t\t\"Software\"\n\t\t{{\n\t\t\t\"Valve\"\n\t\t\t{{\n"
                               "\t\t\t\t\"Steam\"\n\t\t\t\t{{\n\t\t\t\t\t\"SteamPath\"\t\t\"{}\"\n{}\t\t\t\t}}\n"
                               "\t\t\t}}\n\t\t}}\n\t}}\n}}\n",
                               vdf_text(path_display(*steam)), active_entry));
}

SteamRegistration::~SteamRegistration() = default;

}  // namespace qm::test
