// What the Misc page remembers between frames; never saved.
#pragma once

namespace qm {

struct MiscPage {
    // Whether the program starts with the system, as last read from (or written to) it.
    bool autostart = false;
};

}  // namespace qm
