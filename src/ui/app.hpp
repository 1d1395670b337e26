// The application object the window runner drives.
#pragma once

#include <memory>

#include "runner/runner.hpp"

namespace qm {

std::unique_ptr<AppBase> create_app(CreationContext& cc, bool start_minimized);

}  // namespace qm
