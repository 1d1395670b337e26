#include "ui/font_files.hpp"

#include <string>

#include "core/error.hpp"
#include "core/fs.hpp"

namespace qm::ui {

namespace {
// WINDIR when it is set and converts to text cleanly, else the usual place.
std::string windows_dir() {
    std::optional<std::string> v = env_var("WINDIR");
    if (!v || v->find("\xEF\xBF\xBD") != std::string::npos) return "C:\\Windows";
    return *v;
}

const char* file_name(FontName name) {
    switch (name) {
    case FontName::Verdana: return "verdana.ttf";
    case FontName::Symbols: return "seguisym.ttf";
    case FontName::VerdanaBold: return "verdanab.ttf";
    case FontName::Consolas: return "consola.ttf";
    }
    return "";
}
}  // namespace

std::vector<std::filesystem::path> font_file_candidates(FontName name) {
    return {path_from_utf8(windows_dir() + "\\Fonts\\" + file_name(name))};
}

}  // namespace qm::ui
