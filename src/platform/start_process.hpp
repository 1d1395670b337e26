// Starting a program that runs on its own: it inherits the environment, the working
// folder and the standard handles, and nothing waits for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace qm {

Status start_process(const std::filesystem::path& exe, const std::vector<std::string>& args);

}  // namespace qm
