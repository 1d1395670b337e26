#include <windows.h>

#include "core/local_time.hpp"

namespace qm {
namespace {

// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

int64_t ticks_of(const FILETIME& ft) {
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// The offset in force at a UTC instant, daylight saving included; none outside the range
// the system converts (1601 to 30827).
std::optional<int32_t> offset_at(const FILETIME& at) {
    SYSTEMTIME utc{}, local{};
    FILETIME utc_ft{}, local_ft{};
    // Both sides go through SYSTEMTIME, so they carry the same milliseconds.
    if (!FileTimeToSystemTime(&at, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !SystemTimeToFileTime(&utc, &utc_ft) || !SystemTimeToFileTime(&local, &local_ft))
        return std::nullopt;
    return static_cast<int32_t>((ticks_of(local_ft) - ticks_of(utc_ft)) / 10'000'000);
}

}  // namespace

LocalDateTime local_now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    int64_t ticks = ticks_of(now) - kEpochTicks;
    int64_t secs = ticks >= 0 ? ticks / 10'000'000 : -((-ticks + 9'999'999) / 10'000'000);
    uint32_t nanos = static_cast<uint32_t>((ticks - secs * 10'000'000) * 100);
    return local_from_unix(secs, nanos, offset_at(now).value_or(0));
}

std::optional<LocalDateTime> local_at(int64_t unix_seconds) {
    // The C runtime stops at 1970; the system's own conversion covers 1601 to 30827.
    constexpr int64_t kEpochDiff = kEpochTicks / 10'000'000;
    constexpr int64_t kMax = (INT64_MAX / 10'000'000) - kEpochDiff;
    if (unix_seconds < -kEpochDiff || unix_seconds > kMax) return std::nullopt;
    const uint64_t ticks = static_cast<uint64_t>(unix_seconds + kEpochDiff) * 10'000'000ull;
    const FILETIME at{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
    std::optional<int32_t> offset = offset_at(at);
    if (!offset) return std::nullopt;
    return local_from_unix(unix_seconds, 0, *offset);
}

}  // namespace qm
