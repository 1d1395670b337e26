// Conversion of Unix times to the local calendar.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace qm::ui {

// The broken-down local time, or none when the system can't represent it.
std::optional<std::tm> local_calendar_time(int64_t unix_seconds);

}  // namespace qm::ui
