// Reading the process's command line: the mode to run, and the notes a start leaves for the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm {

enum class Mode { ReleaseKeygen, ReleasePublish, Diagnose, Window };

struct ModeChoice {
    Mode mode = Mode::Window;
    bool attach_console = false;         // a text mode may follow: attach to the parent's console first
    std::string notes;                   // --release-publish: the element after it, whatever it holds
    std::optional<std::string> base_url; // --release-publish: the element after the first --base-url
    bool start_minimized = false;        // window mode: some element is exactly --minimized
};

// `args` holds the whole command line, the program's own path first.
ModeChoice select_mode(const std::vector<std::string>& args);

}  // namespace qm
