/*
 * Turns a filter's space-separated extensions into the glob patterns the open-file dialog matches.
 */
#include "platform/file_dialog.hpp"

namespace qm {

std::vector<std::string> file_dialog_patterns(std::string_view extensions) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < extensions.size()) {
        size_t end = extensions.find(' ', i);
        if (end == std::string_view::npos) end = extensions.size();
        // Runs of spaces, or spaces at either end, give empty pieces that are skipped: " png  jpg"
        // yields "*.png" and "*.jpg".
        if (end > i) out.push_back("*." + std::string(extensions.substr(i, end - i)));
        i = end + 1;
    }
    return out;
}

}  // namespace qm
