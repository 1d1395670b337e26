// The Misc page without its window: what it remembers between frames (never saved), the
// Startup card's switch, and which activity lines read as failures.
#pragma once

#include <functional>
#include <string_view>

#include "core/error.hpp"

namespace qm {

class MiscPage {
public:
    // Whether the program starts with the system, as last read from (or written to) it.
    bool autostart() const { return autostart_; }
    // Takes the system's answer (at start).
    void read_autostart(const std::function<bool()>& enabled) { autostart_ = enabled(); }
    // The Startup card's switch asks for `on`: the system is told; when it refuses, the flag is
    // what the system says now and the error is returned.
    Status set_autostart(bool on, const std::function<Status(bool)>& set, const std::function<bool()>& enabled);

private:
    bool autostart_ = false;
};

// Activity lines about a failure are shown in red: "ERROR" or "failed" in them, case kept.
bool is_error_line(std::string_view line);

}  // namespace qm
