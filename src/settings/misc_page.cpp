/*
 * Keeps the Startup switch in step with the system, falling back to the system's answer when a
 * change fails, and marks failure lines.
 */
#include "settings/misc_page.hpp"

namespace qm {

Status MiscPage::set_autostart(bool on, const std::function<Status(bool)>& set, const std::function<bool()>& enabled) {
    autostart_ = on;
    Status s = set(on);
    if (!s) autostart_ = enabled();
    return s;
}

bool is_error_line(std::string_view line) {
    return line.find("ERROR") != std::string_view::npos || line.find("failed") != std::string_view::npos;
}

}  // namespace qm
