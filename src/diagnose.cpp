#include "diagnose.hpp"

#include "platform/console.hpp"

namespace qm {

void print_diagnostic_report() { write_stderr("The diagnostic report is not available in this build.\n"); }

}  // namespace qm
