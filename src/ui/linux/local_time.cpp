/*
 * Converts Unix seconds to local calendar time with the reentrant localtime_r, giving none on
 * failure.
 */
#include "ui/local_time.hpp"

namespace qm::ui {

std::optional<std::tm> local_calendar_time(int64_t unix_seconds) {
    time_t t = static_cast<time_t>(unix_seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return tm;
}

}  // namespace qm::ui
