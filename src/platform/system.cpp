// The platform-neutral parts of the system queries: path names, the window list's
// order, the autostart command. The system calls live in platform/linux and platform/windows.
#include "system.hpp"

#include "core/text.hpp"

namespace qm {

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Length of the next component starting at `i`, up to a separator.
size_t component_end(std::string_view s, size_t i, bool backslash_only) {
    while (i < s.size() && !(backslash_only ? s[i] == '\\' : is_sep(s[i]))) ++i;
    return i;
}

// Skips one component and the separator after it.
size_t skip_component(std::string_view s, size_t i, bool backslash_only) {
    i = component_end(s, i, backslash_only);
    return i < s.size() ? i + 1 : i;
}

}  // namespace

std::string file_name_text(std::string_view path) {
    // The prefix of a Windows path (drive, UNC share, device or verbatim form) is not a name.
    size_t i = 0;
    bool verbatim = false;
    if (path.starts_with("\\\\?\\")) {
        verbatim = true;
        i = 4;
        if (path.substr(i).starts_with("UNC\\")) {
            i = skip_component(path, i + 4, true);
            i = skip_component(path, i, true);
        } else if (path.size() >= i + 2 && path[i + 1] == ':') {
            i += 2;
        } else {
            i = skip_component(path, i, true);
        }
    } else if (path.size() >= 4 && is_sep(path[0]) && is_sep(path[1]) && path[2] == '.' && is_sep(path[3])) {
        i = skip_component(path, 4, false);
    } else if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
        size_t server_end = component_end(path, 2, false);
        size_t share_start = server_end < path.size() ? server_end + 1 : server_end;
        size_t share_end = component_end(path, share_start, false);
        if (server_end > 2 && share_end > share_start) i = share_end;
    } else if (path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        i = 2;
    }

    std::string_view last;
    while (i < path.size()) {
        size_t end = component_end(path, i, verbatim);
        std::string_view part = path.substr(i, end - i);
        if (!part.empty() && part != ".") last = part;
        i = end + 1;
    }
    if (last.empty() || last == "..") return std::string(path);
    return std::string(last);
}

void add_running_app(RunningAppMap& map, std::string_view image_path, std::string title) {
    std::string file = file_name_text(image_path);
    std::string key = to_lower_unicode(file);
    // The first window met for a program gives its title.
    map.try_emplace(std::move(key), RunningApp{std::move(file), std::move(title)});
}

std::vector<RunningApp> running_apps_in_order(const RunningAppMap& map) {
    std::vector<RunningApp> out;
    out.reserve(map.size());
    for (const auto& [key, app] : map) out.push_back(app);
    return out;
}

namespace {

template <class Char>
std::basic_string<Char> quoted_with_switch(std::basic_string_view<Char> exe_path) {
    constexpr std::string_view tail = "\" --minimized";
    std::basic_string<Char> out(1, Char('"'));
    out += exe_path;
    out.append(tail.begin(), tail.end());
    return out;
}

}  // namespace

std::string autostart_command(std::string_view exe_path) { return quoted_with_switch(exe_path); }
std::wstring autostart_command(std::wstring_view exe_path) { return quoted_with_switch(exe_path); }

}  // namespace qm
