// Windows process and window queries, data protection and autostart.
#pragma once

#include "core/error.hpp"

namespace qm {

Status set_autostart(bool enabled);
// At start: an autostart value written under the program's former name is rewritten
// as the current one; every failure is ignored.
void rewrite_legacy_autostart();

}  // namespace qm
