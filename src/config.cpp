#include "config.hpp"

namespace qm {

// The settings folder is not built yet: nothing to move.
void migrate_legacy_settings_dir() {}

}  // namespace qm
