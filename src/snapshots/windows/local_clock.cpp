#include <windows.h>

#include "snapshots/local_time.hpp"

namespace qm {
namespace {

// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

int64_t ticks_of(const FILETIME& ft) {
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace

LocalDateTime local_now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    int64_t ticks = ticks_of(now) - kEpochTicks;
    int64_t secs = ticks >= 0 ? ticks / 10'000'000 : -((-ticks + 9'999'999) / 10'000'000);
    uint32_t nanos = static_cast<uint32_t>((ticks - secs * 10'000'000) * 100);
    // The offset in force at this instant, daylight saving included.
    int32_t offset = 0;
    SYSTEMTIME utc{}, local{};
    FILETIME utc_ft{}, local_ft{};
    // Both sides go through SYSTEMTIME, so they carry the same milliseconds.
    if (FileTimeToSystemTime(&now, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) &&
        SystemTimeToFileTime(&utc, &utc_ft) && SystemTimeToFileTime(&local, &local_ft)) {
        offset = static_cast<int32_t>((ticks_of(local_ft) - ticks_of(utc_ft)) / 10'000'000);
    }
    return local_from_unix(secs, nanos, offset);
}

}  // namespace qm
