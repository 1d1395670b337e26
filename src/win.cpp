#include "win.hpp"

namespace qm {

Status set_autostart(bool) { return Error("autostart is not available in this build"); }

// Autostart is not built yet: nothing to rewrite.
void rewrite_legacy_autostart() {}

}  // namespace qm
