/*
 * Local date and time from the real-time clock, with the UTC offset that the C library's local
 * time gives for that moment.
 */
#include <time.h>

#include "core/local_time.hpp"

namespace qm {

LocalDateTime local_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    time_t secs = ts.tv_sec;
    int32_t offset = 0;
    // When localtime_r fails, the offset stays 0 and the time is given as UTC.
    if (localtime_r(&secs, &local)) offset = static_cast<int32_t>(local.tm_gmtoff);
    return local_from_unix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec), offset);
}

std::optional<LocalDateTime> local_at(int64_t unix_seconds) {
    time_t secs = static_cast<time_t>(unix_seconds);
    tm local{};
    if (!localtime_r(&secs, &local)) return std::nullopt;
    return local_from_unix(unix_seconds, 0, static_cast<int32_t>(local.tm_gmtoff));
}

}  // namespace qm
