// Settings model and config.toml.
#pragma once

namespace qm {

// Moves the former settings folder into place when only the former one exists; errors are ignored.
void migrate_legacy_settings_dir();

}  // namespace qm
