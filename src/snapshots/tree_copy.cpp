#include "tree_copy.hpp"

#include <fmt/format.h>

#include "core/dir_list.hpp"
#include "core/fs.hpp"

namespace qm {

namespace fs = std::filesystem;
using dirs::EntryKind;

namespace {

// A name as the user reads it: below the game path, with "/" between folders.
std::string shown_name(const std::string& parent, const fs::path& name) {
    std::string n = path_display(name);
    return parent.empty() ? n : parent + "/" + n;
}

// An entry a copy leaves out: its shown name and why, in the words reading it would give.
std::string left_out(const std::string& name, const fs::path& entry) {
    return fmt::format("{}: {}", name, unreadable_file_error(entry, Error("it is not a file")).display());
}

// The copy goes beside the destination and is renamed over it, so it ends whole old or new.
// A destination that is a link (the user's dotfiles) stays one: its target gets the bytes.
Status copy_one_file(TreeCopy& c, const fs::path& from, const fs::path& to, std::string name) {
    if (c.batch && c.stage && !c.in_new_folder) {
        c.placed_by.emplace_back(false, c.staged_files.size());
        c.staged_files.push_back({from, to});
    } else if (c.batch) {
        if (c.stage) {
            c.placed_by.emplace_back(true, c.new_folders.size() - 1);
            c.new_file_targets.push_back(c.new_folders.back() / to.lexically_relative(c.new_folder_temp));
        }
        c.new_files.push_back({from, to});
    } else {
        QM_TRY_VOID(add_copying_context(copy_file_atomic(from, to), from));
    }
    c.copied.push_back(std::move(name));
    return {};
}

// Has the batch copy the files the walk listed.
Status copy_listed(TreeCopy& c) {
    if (!c.batch) return {};
    size_t failed = 0;
    // A snapshot being made leaves out a file that went between the listing and its copy (another
    // program writes its files through temporary ones), as it does what is no file; a restore
    // needs every file of its snapshot.
    std::vector<size_t> gone;
    if (!c.new_files.empty())
        if (Status s = c.batch->copy_files(c.new_files, failed, c.stage ? nullptr : &gone); !s)
            // A restore names the account's file, as below; a snapshot being made, the file copied.
            return c.stage ? add_path_context(std::move(s), "writing {}", c.new_file_targets[failed])
                           : add_copying_context(std::move(s), c.new_files[failed].from);
    // (Each of a snapshot's files is among new_files, in the order of `copied`.)
    for (size_t i : gone)
        c.skipped.push_back(fmt::format("{}: it was not there when copied (replaced or removed meanwhile, or a name "
                                        "this system can't open)",
                                        c.copied[i]));
    for (size_t k = gone.size(); k-- > 0;) c.copied.erase(c.copied.begin() + static_cast<std::ptrdiff_t>(gone[k]));
    if (!c.staged_files.empty())
        // The user knows the file being replaced, so the error names it.
        if (Status s = c.batch->stage_copies(c.staged_files, failed); !s) {
            const fs::path& to = c.staged_files[failed].to;
            // The system's error of a link's target would read as if the link's own file failed.
            if (Result<fs::path> target = write_target(to); target && *target != to && s.error().os_code())
                s = link_target_error(*target, unwritable_file_error(*target, std::move(s).error()));
            return add_path_context(std::move(s), "writing {}", to);
        }
    return {};
}

// Creates `dir` and its missing parents. Creating is the test: a folder that is there already
// costs one call, a new one whose parent is there one too.
Status make_dirs(const fs::path& dir) {
    auto made = create_dir_exclusive(dir);
    if (!made) {
        const fs::path parent = dir.parent_path();
        // A missing parent: made first, then this one again. Any other failure is the system's word.
        if (parent.empty() || parent == dir || path_exists(parent))
            return add_path_context(Status(std::move(made).error()), "creating {}", dir);
        QM_TRY_VOID(make_dirs(parent));
        made = add_path_context(create_dir_exclusive(dir), "creating {}", dir);
        if (!made) return std::move(made).error();
    }
    // Something of that name is there: a folder (or a link to one) is filled where it lies.
    if (!*made && !path_is_dir(dir)) return add_path_context(create_dir_all(dir), "creating {}", dir);
    return {};
}

// Makes the destination folder `dir` and gives where its files go: `dir` itself, or in a
// restore, when `dir` is not there, a place in a folder the batch fills beside the highest
// folder missing on the way and moves in whole after the flush (the walk is then inside it).
// So a restore that ends without its moves leaves no folder behind either.
Result<fs::path> enter_dir(TreeCopy& c, const fs::path& dir) {
    if (!c.stage || c.in_new_folder || path_exists(dir)) {
        QM_TRY_VOID(make_dirs(dir));
        return dir;
    }
    fs::path top = dir;
    while (top.has_relative_path() && top.parent_path() != top && !path_exists(top.parent_path())) top = top.parent_path();
    const fs::path staged = QM_TRY(add_path_context(c.batch->stage_folder(top), "creating {}", top));
    c.new_folders.push_back(top);
    c.new_folder_temp = staged;
    c.in_new_folder = true;
    if (top == dir) return staged;
    const fs::path into = staged / dir.lexically_relative(top);
    QM_TRY_VOID(add_path_context(create_dir_all(into), "creating {}", dir));
    return into;
}

// Copies the tree `src` into the destination folder `dst`, which enter_dir makes.
Status copy_into(TreeCopy& c, const fs::path& src, const fs::path& dst, const std::string& shown);

Status copy_tree(TreeCopy& c, const fs::path& src, const fs::path& dst, const std::string& shown) {
    auto entries = QM_TRY(add_path_context(dirs::list_dir(src), "reading {}", src));
    for (auto& e : entries) {
        if (e.error) return std::move(*e.error);
        // A temporary file of a write that was cut short is no config, nor is what a restore
        // stages or sets aside.
        if (const std::string n = path_display(e.name); is_atomic_temp_name(n) || is_batch_file_name(n)) continue;
        fs::path from = src / e.name;
        fs::path to = dst / e.name;
        std::string name = shown_name(shown, e.name);
        if (e.kind != EntryKind::dir && is_name_the_system_cannot_open(path_display(e.name))) {
            c.skipped.push_back(fmt::format("{}: this system can't open a file of that name", name));
            continue;
        }
        switch (e.kind) {
            case EntryKind::dir: {
                // A folder that is a link to a folder is filled where it lies.
                QM_TRY_VOID(copy_into(c, from, to, name));
                break;
            }
            // A link is copied as the file it leads to, wherever that lies. A link to a folder
            // is not entered (it can loop, or lead anywhere), and a broken one holds nothing.
            case EntryKind::link:
                if (dirs::is_regular_file(from))
                    QM_TRY_VOID(copy_one_file(c, from, to, std::move(name)));
                else
                    c.skipped.push_back(left_out(name, from));
                break;
            case EntryKind::file: QM_TRY_VOID(copy_one_file(c, from, to, std::move(name))); break;
            // A pipe, socket or device holds no config, and copying one fails or blocks.
            case EntryKind::other: c.skipped.push_back(left_out(name, from)); break;
        }
    }
    return {};
}

Status copy_into(TreeCopy& c, const fs::path& src, const fs::path& dst, const std::string& shown) {
    const bool was_in_new_folder = c.in_new_folder;
    const fs::path into = QM_TRY(enter_dir(c, dst));
    Status s = copy_tree(c, src, into, shown);
    c.in_new_folder = was_in_new_folder;
    return s;
}

}  // namespace

fs::path game_path(const std::string& p) {
    fs::path out = path_from_utf8(p).make_preferred();
    while (!out.empty() && !out.has_filename() && out.parent_path() != out) out = out.parent_path();
    return out;
}

std::string_view trim_slashes_end(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// Copies each of the game's paths that is a folder under `from` to the same path under `to`.
Status copy_game_paths(TreeCopy& c, const GameDef& game, const fs::path& from, const fs::path& to) {
    for (const auto& p : game.paths) {
        fs::path src = from / game_path(p);
        if (!path_is_dir(src)) continue;
        QM_TRY_VOID(copy_into(c, src, to / game_path(p), std::string(trim_slashes_end(p))));
    }
    return copy_listed(c);
}

CopiedFiles copied_files(TreeCopy& c) { return CopiedFiles{c.copied.size(), std::move(c.skipped)}; }

std::string join_names(const std::vector<std::string>& names, std::string_view separator) {
    constexpr size_t kShown = 20;
    std::string out;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) {
        if (i) out += separator;
        out += names[i];
    }
    if (names.size() > kShown) out += fmt::format(" and {} more", names.size() - kShown);
    return out;
}

Result<CopiedFiles> copy_folder_tree(const fs::path& source, const fs::path& destination) {
    TreeCopy c;
    QM_TRY_VOID(copy_into(c, source, destination, ""));
    return copied_files(c);
}

std::string file_count(size_t n) { return n == 1 ? std::string("1 file") : fmt::format("{} files", n); }

std::string skipped_note(const std::vector<std::string>& skipped) {
    if (skipped.empty()) return {};
    if (skipped.size() == 1) return fmt::format(" (skipped {})", skipped[0]);
    // Each says why with commas of its own.
    return fmt::format(" (skipped {} entries: {})", skipped.size(), join_names(skipped, "; "));
}

}  // namespace qm
