/*
 * Writes a Steam registry file into a diagnose run's home, so the program finds a Steam path and,
 * when one is given, an active user. Without a Steam path nothing is written.
 */
#include <string>

#include "diagnose_program.hpp"
#include "steam/vdf.hpp"

namespace qm::test {

SteamRegistration::SteamRegistration(const DiagnoseRun& run, const std::optional<std::filesystem::path>& steam,
                                     std::optional<std::uint32_t> active) {
    if (!steam) return;
    VdfObject registry;
    VdfObject* key = &registry;
    // Walks or creates each nested key in turn, leaving key on the innermost one, Steam.
    for (const char* name : {"Registry", "HKCU", "Software", "Valve", "Steam"}) key = &get_or_create_object(*key, name);
    set_str(*key, "SteamPath", path_display(*steam));
    if (active) set_str(get_or_create_object(*key, "ActiveProcess"), "ActiveUser", std::to_string(*active));
    run.home.write(".steam/registry.vdf", vdf_to_string(registry));
}

SteamRegistration::~SteamRegistration() = default;

}  // namespace qm::test
