#include "ui/services.hpp"

namespace qm {

// There is no binds editor in the App yet, so there is nothing to load. The Binds tab
// defines reload_binds with its editor; this file goes when it lands.
void reload_binds(App&) {}

}  // namespace qm
