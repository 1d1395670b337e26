// Starting programs: xdg-open for folders and addresses, and the file dialog programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The first executable file `name` in the folders of `path_var` (a PATH value).
std::optional<std::string> find_in_path(std::string_view name, std::string_view path_var);

// The execv argument array over `argv`, ended by a null pointer; valid while `argv` lives.
std::vector<char*> exec_argv(const std::vector<std::string>& argv);

// In a child after fork: closes every descriptor above the standard three (the window
// system's and the program's own stay here), runs `program` and ends the child with 127
// when that fails. Only async-signal-safe calls.
[[noreturn]] void exec_in_child(const std::string& program, const std::vector<char*>& argv);

// Runs `program` (a path) with `argv` in a grandchild process: the child forks it and
// exits at once and is reaped here, so no zombie is left and nothing waits for the
// program. Its standard streams go to /dev/null. False when the child could not start it.
bool spawn_orphan(const std::string& program, const std::vector<std::string>& argv);

}  // namespace qm
