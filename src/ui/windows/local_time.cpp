/*
 * Converts Unix seconds to local calendar time through a Windows FILETIME and the system's
 * time-zone conversion, giving none outside the range it can express or when a conversion fails.
 */
#include <windows.h>

#include "ui/local_time.hpp"

namespace qm::ui {

// The C runtime stops at 1970; the system's own conversion covers 1601 to 30827.
std::optional<std::tm> local_calendar_time(int64_t unix_seconds) {
    constexpr int64_t kEpochDiff = 11644473600;  // seconds from 1601 to 1970
    // The upper bound keeps the count of 100 ns ticks since 1601 within a signed 64-bit value.
    constexpr int64_t kMax = (INT64_MAX / 10000000) - kEpochDiff;
    if (unix_seconds < -kEpochDiff || unix_seconds > kMax) return std::nullopt;
    uint64_t ticks = static_cast<uint64_t>(unix_seconds + kEpochDiff) * 10000000ull;
    FILETIME ft{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&ft, &utc)) return std::nullopt;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
    std::tm tm{};
    // SYSTEMTIME counts years and months from 1, std::tm from 1900 and 0; tm_yday and tm_isdst
    // stay zero.
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    tm.tm_wday = local.wDayOfWeek;
    return tm;
}

}  // namespace qm::ui
