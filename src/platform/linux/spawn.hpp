// Starting a program that outlives nothing of ours: xdg-open for folders and addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The first executable file `name` in the folders of `path_var` (a PATH value).
std::optional<std::string> find_in_path(std::string_view name, std::string_view path_var);

// Runs `program` (a path) with `argv` in a grandchild process: the child forks it and
// exits at once and is reaped here, so no zombie is left and nothing waits for the
// program. Its standard streams go to /dev/null. False when the child could not start it.
bool spawn_orphan(const std::string& program, const std::vector<std::string>& argv);

}  // namespace qm
