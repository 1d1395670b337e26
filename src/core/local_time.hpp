// A local date-time that keeps its UTC offset, as snapshots record it, with the RFC 3339
// text of snapshot.json and the few strftime-style forms the program shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct LocalDateTime {
    int64_t local_seconds = 0;   // wall-clock time as seconds since 1970-01-01 00:00:00 (no offset applied)
    uint32_t nanos = 0;          // 0..999'999'999
    int32_t offset_seconds = 0;  // local time minus UTC

    int64_t unix_seconds() const { return local_seconds - offset_seconds; }
    // Instants compare regardless of the offsets they were recorded in.
    bool before(const LocalDateTime& o) const {
        return unix_seconds() != o.unix_seconds() ? unix_seconds() < o.unix_seconds() : nanos < o.nanos;
    }
    bool operator==(const LocalDateTime&) const = default;
};

// A source of "now" as local time; tests pass their own.
using LocalClock = std::function<LocalDateTime()>;

// The system clock in the system's local time zone.
LocalDateTime local_now();

// A Unix time in the system's local time zone, with the offset in force then; none when the
// system can't convert it.
std::optional<LocalDateTime> local_at(int64_t unix_seconds);

// The wall-clock fields of a UTC instant shifted by an offset.
LocalDateTime local_from_unix(int64_t unix_seconds, uint32_t nanos, int32_t offset_seconds);

// RFC 3339: "2025-03-01T14:05:12.123456700+01:00"; the fraction only when not zero, with
// 3, 6 or 9 digits; "Z" for a zero offset.
std::string format_rfc3339(const LocalDateTime& t);
// Any RFC 3339 date-time with an offset (fraction of any length, "t"/"z" in either case).
std::optional<LocalDateTime> parse_rfc3339(std::string_view text);

// strftime-style formatting of the wall-clock fields: %Y %m %d %H %M %S and %%.
std::string format_local(const LocalDateTime& t, std::string_view pattern);

// "YYYY-MM-DD" of a Unix time in the local time zone; empty when it can't be converted.
std::string format_local_date(int64_t unix_seconds);

}  // namespace qm
