// Autostart as the XDG autostart entry quellmark.desktop; the former program's entry
// (fernhollow.desktop) stands in for its Run key value.
#include "platform/linux/autostart.hpp"

#include <sys/stat.h>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform/system.hpp"
#include "platform/linux/paths.hpp"

namespace qm {

namespace {

constexpr std::string_view kEntryName = "quellmark.desktop";
constexpr std::string_view kFormerEntryName = "fernhollow.desktop";

bool is_plain_file(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The autostart command as an Exec value: inside its quotes the path escapes what a quoted
// Exec argument must (" ` $ \\), then the whole is escaped as a desktop-entry string value.
std::string exec_command(std::string_view exe_path) {
    std::string escaped;
    for (char c : exe_path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
        escaped += c;
    }
    std::string out;
    for (char c : autostart_command(escaped)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '%': out += "%%"; break;
        default: out += c;
        }
    }
    return out;
}

// True when the entry is there and not switched off with Hidden=true.
bool entry_active(const fs::path& p) {
    if (!is_plain_file(p)) return false;
    auto text = read_file(p);
    if (!text) return false;
    std::string_view rest = *text;
    bool in_main_group = false;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = trim(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.starts_with('[')) {
            in_main_group = line == "[Desktop Entry]";
        } else if (in_main_group && line.starts_with("Hidden")) {
            size_t eq = line.find('=');
            if (eq != std::string_view::npos && trim(line.substr(0, eq)) == "Hidden" &&
                trim(line.substr(eq + 1)) == "true")
                return false;
        }
    }
    return true;
}

}  // namespace

Result<std::string> autostart_desktop_entry(std::string_view exe_path) {
    if (!is_valid_utf8(exe_path)) return Error("the program's path is not valid text");
    return fmt::format("[Desktop Entry]\nType=Application\nName=Quellmark\nExec={}\nTerminal=false\n",
                       exec_command(exe_path));
}

bool autostart_enabled() {
    auto dir = autostart_dir();
    return dir && entry_active(*dir / kEntryName);
}

Status set_autostart(bool enabled) {
    auto dir = autostart_dir();
    if (!dir) return Error("no home folder for the autostart entry");
    const fs::path entry = *dir / kEntryName;
    const fs::path former = *dir / kFormerEntryName;
    if (enabled) {
        auto exe = current_exe_path();
        if (!exe) return Error("the program's own path is unknown");
        std::string text = QM_TRY(autostart_desktop_entry(exe->native()));
        QM_TRY_VOID(add_path_context(create_dir_all(*dir), "creating {}", *dir));
        // The new entry first: a failed write must not cost the user the autostart they had.
        QM_TRY_VOID(add_path_context(write_file_atomic(entry, text), "writing {}", entry));
        (void)remove_file(former);
        return {};
    }
    (void)remove_file(former);
    if (entry_active(entry)) QM_TRY_VOID(add_path_context(remove_file(entry), "deleting {}", entry));
    return {};
}

void rewrite_legacy_autostart() {
    auto dir = autostart_dir();
    if (dir && is_plain_file(*dir / kFormerEntryName)) (void)set_autostart(true);
}

}  // namespace qm
