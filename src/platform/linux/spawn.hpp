// Starting programs: the one launcher every caller on Linux goes through (xdg-open, the
// file dialog programs, the updated program, the firewall runner's interpreter).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/handle.hpp"

namespace qm {

// The first executable file `name` in the folders of `path_var` (a PATH value).
std::optional<std::string> find_in_path(std::string_view name, std::string_view path_var);

// Where a started program's standard stream goes. `pipe` is for its output only.
enum class Stream { inherit, null, pipe };

struct LaunchOptions {
    Stream in = Stream::inherit;
    Stream out = Stream::inherit;  // `pipe`: the caller reads it from `Launched::out`
    Stream err = Stream::inherit;
    // Closes every descriptor above the standard three in the child (the window system's
    // and the program's own stay here).
    bool close_other_fds = false;
    // Runs the program in a grandchild in a new session: the child forks it and exits at
    // once and is reaped here, so no zombie is left and nothing waits for the program.
    // Whether the program itself could be run is then not known here.
    bool detach = false;
};

struct Launched {
    pid_t pid = -1;  // -1 when detached
    UniqueFd out;    // the read end of the program's output, with `Stream::pipe`
};

// Starts `program` (a path) with `argv` (argv[0] included) and the environment of this
// process. An error when no process could be made, or (not detached) when the program
// could not be run: then with the error of execv, and the child is reaped.
Result<Launched> launch(const std::string& program, const std::vector<std::string>& argv,
                        const LaunchOptions& options = {});

// Waits for `pid` to end, through interruptions: its wait status, none when waiting failed.
std::optional<int> wait_for_exit(pid_t pid);

// `program` detached, its standard streams on /dev/null and no other descriptor passed
// on. False when the child could not start it.
bool spawn_orphan(const std::string& program, const std::vector<std::string>& argv);

}  // namespace qm
