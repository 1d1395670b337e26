// Fixtures shaped like Steam's and the game's files, from tests/data/gamefiles.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"

namespace qm::test {

inline void mkdirs(const std::filesystem::path& p) {
    if (!create_dir_all(p)) throw std::runtime_error("mkdir failed");
}

inline std::string fixture(std::string_view name) {
    auto r = read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/gamefiles/" + std::string(name)));
    if (!r) throw std::runtime_error("missing fixture " + std::string(name));
    return *r;
}

// A path as it stands in a KeyValues text: backslashes and quotes escaped.
inline std::string vdf_quoted_path(const std::filesystem::path& p) {
    std::string out;
    for (char c : path_display(p)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

inline std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
    return s;
}

// steam/steamapps/libraryfolders.vdf from the fixture, its placeholders set to real folders.
inline void write_library_folders(const std::filesystem::path& steam,
                                  const std::vector<std::pair<std::string, std::filesystem::path>>& libs) {
    std::string text = fixture("libraryfolders.vdf");
    for (const auto& [mark, path] : libs) text = replace_all(text, mark, vdf_quoted_path(path));
    mkdirs(steam / "steamapps");
    if (!write_file_atomic(steam / "steamapps" / "libraryfolders.vdf", text)) throw std::runtime_error("write failed");
}

// The game installed in the library `games` of the fixture's library list, with its cfg
// folder made; that folder.
inline std::filesystem::path install_game_cfg(const std::filesystem::path& steam, const std::filesystem::path& games) {
    write_library_folders(steam, {{"@STEAM@", steam}, {"@GAMES@", games}, {"@EMPTY@", games.parent_path() / "Empty"}});
    const std::filesystem::path cfg =
        games / "steamapps" / "common" / "Counter-Strike Global Offensive" / "game" / "csgo" / "cfg";
    mkdirs(cfg);
    return cfg;
}

}  // namespace qm::test
