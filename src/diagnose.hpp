// The diagnostic report printed by --diagnose.
#pragma once

namespace qm {

void print_diagnostic_report();

}  // namespace qm
