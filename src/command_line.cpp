/*
 * Picks the run mode from the command line: a release mode only as the first argument after the
 * path, --diagnose anywhere, and the window otherwise.
 */
#include "command_line.hpp"

namespace qm {

ModeChoice select_mode(const std::vector<std::string>& args) {
    ModeChoice c;
    for (const std::string& a : args) {
        if (a == "--diagnose" || a.starts_with("--release-")) {
            c.attach_console = true;
            break;
        }
    }
    if (args.size() >= 2 && args[1] == "--release-publish") {
        c.mode = Mode::ReleasePublish;
        // notes takes args[2] whatever it holds, even --base-url itself.
        if (args.size() >= 3) c.notes = args[2];
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--base-url") {
                // A --base-url with nothing after it leaves base_url as none.
                if (i + 1 < args.size()) c.base_url = args[i + 1];
                break;
            }
        }
        return c;
    }
    if (args.size() >= 2 && args[1] == "--release-keygen") {
        c.mode = Mode::ReleaseKeygen;
        return c;
    }
    for (const std::string& a : args) {
        if (a == "--diagnose") {
            c.mode = Mode::Diagnose;
            return c;
        }
    }
    // Only the window mode reaches this, because the text modes have already returned.
    for (const std::string& a : args)
        if (a == "--minimized") c.start_minimized = true;
    return c;
}

}  // namespace qm
