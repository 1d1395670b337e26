// What the Configs page remembers between frames; never saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

struct ConfigsPage {
    std::string backup_name;                   // the Back up card's name field
    std::optional<std::string> link_snapshot;  // the Auto-restore card's snapshot choice (a folder name)
    std::optional<uint32_t> link_account;      // none: every other account
    std::optional<uint32_t> restore_target;    // the Snapshots card's "Restore to" account
};

}  // namespace qm
