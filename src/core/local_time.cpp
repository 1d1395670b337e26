/*
 * Converts between Unix seconds and calendar fields, and between a LocalDateTime and either RFC
 * 3339 text or pattern text. Every formatter first splits local_seconds into fields with
 * civil_from_seconds. parse_rfc3339 goes the other way with days_from_civil and stores the
 * wall-clock seconds unshifted, keeping the offset beside them. The small readers digits and
 * expect move the shared index only on success, so a parse is a chain of them that gives up at the
 * first miss.
 */
#include "core/local_time.hpp"

#include <fmt/format.h>

namespace qm {
namespace {

// Seconds per day; local_seconds splits into whole days and a time of day by it.
constexpr int64_t kDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the year before and the leap day
    // falls at the end of a counted year.
    y -= m <= 2;
    // Floor division for negative years too: y = -1 gives era -1, not 0, so yoe stays within
    // 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

Civil civil_from_seconds(int64_t s) {
    // Floor division: s = -1 gives days -1 and secs 86399, which is 1969-12-31 23:59:59; plain
    // truncation would give day 0 and a negative time of day.
    int64_t days = s >= 0 ? s / kDay : -((-s + kDay - 1) / kDay);
    int64_t secs = s - days * kDay;
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    Civil c;
    // January and February were counted in the year before, so one is added back.
    c.year = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    c.month = m;
    c.day = d;
    c.hour = static_cast<unsigned>(secs / 3600);
    c.minute = static_cast<unsigned>(secs / 60 % 60);
    c.second = static_cast<unsigned>(secs % 60);
    return c;
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Negative years keep four digits after the sign: -5 gives "-0005".
std::string year_text(int64_t y) { return y < 0 ? fmt::format("-{:04}", -y) : fmt::format("{:04}", y); }

// Reads exactly `n` ASCII digits at `i`.
bool digits(std::string_view s, size_t& i, size_t n, unsigned& out) {
    // On failure neither i nor out changes: too few bytes left, or a byte that is not a digit.
    if (i + n > s.size()) return false;
    unsigned v = 0;
    for (size_t k = 0; k < n; ++k) {
        char c = s[i + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    out = v;
    i += n;
    return true;
}

bool expect(std::string_view s, size_t& i, char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
}

}  // namespace

// Shifts by the offset so that unix_seconds() gives back the input: unix 0 at +3600 gives
// local_seconds 3600, 01:00 on the wall clock.
LocalDateTime local_from_unix(int64_t unix_seconds, uint32_t nanos, int32_t offset_seconds) {
    return LocalDateTime{unix_seconds + offset_seconds, nanos, offset_seconds};
}

std::string format_rfc3339(const LocalDateTime& t) {
    Civil c = civil_from_seconds(t.local_seconds);
    std::string out = fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", year_text(c.year), c.month, c.day, c.hour, c.minute,
                                  c.second);
    // Uses the shortest of 3, 6 or 9 digits that loses nothing: 500000000 gives ".500", 123456700
    // gives ".123456700".
    if (t.nanos != 0) {
        if (t.nanos % 1'000'000 == 0)
            out += fmt::format(".{:03}", t.nanos / 1'000'000);
        else if (t.nanos % 1'000 == 0)
            out += fmt::format(".{:06}", t.nanos / 1'000);
        else
            out += fmt::format(".{:09}", t.nanos);
    }
    if (t.offset_seconds == 0) {
        out += 'Z';
    } else {
        // RFC 3339 offsets have no seconds; a zone with a seconds part shows its whole minutes.
        int32_t off = t.offset_seconds < 0 ? -t.offset_seconds : t.offset_seconds;
        // An offset of -12600 gives off 12600, written as "-03:30".
        out += fmt::format("{}{:02}:{:02}", t.offset_seconds < 0 ? '-' : '+', off / 3600, off / 60 % 60);
    }
    return out;
}

std::optional<LocalDateTime> parse_rfc3339(std::string_view s) {
    size_t i = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The year is exactly four digits, so only 0000 to 9999 parse.
    if (!digits(s, i, 4, year) || !expect(s, i, '-') || !digits(s, i, 2, month) || !expect(s, i, '-') ||
        !digits(s, i, 2, day))
        return std::nullopt;
    if (i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' ')) return std::nullopt;
    ++i;
    if (!digits(s, i, 2, hour) || !expect(s, i, ':') || !digits(s, i, 2, minute) || !expect(s, i, ':') ||
        !digits(s, i, 2, second))
        return std::nullopt;
    // The day is checked against the month's length in that year: 2024-02-29 is accepted,
    // 2023-02-29 refused.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    // A leap second (:60) counts as the first second of the next minute.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    uint32_t nanos = 0;
    // Each fraction digit is worth a tenth of the one before. After the ninth digit scale is 0, so
    // further digits add nothing and the value is cut to nanoseconds, not rounded.
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t start = i;
        uint32_t scale = 100'000'000;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            nanos += static_cast<uint32_t>(s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    // An offset or "Z" is required; a time without one is refused.
    if (i >= s.size()) return std::nullopt;
    int32_t offset = 0;
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        bool neg = s[i] == '-';
        ++i;
        unsigned oh, om;
        if (!digits(s, i, 2, oh) || !expect(s, i, ':') || !digits(s, i, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = static_cast<int32_t>(oh * 3600 + om * 60);
        if (neg) offset = -offset;
    } else {
        return std::nullopt;
    }
    // Any text after the offset refuses the whole string.
    if (i != s.size()) return std::nullopt;
    // Wall-clock seconds with the offset not applied; unix_seconds() subtracts it later.
    int64_t local = days_from_civil(year, month, day) * kDay + hour * 3600 + minute * 60 + second;
    return LocalDateTime{local, nanos, offset};
}

std::string format_local(const LocalDateTime& t, std::string_view pattern) {
    Civil c = civil_from_seconds(t.local_seconds);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A lone '%' at the end of the pattern is copied as it is.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
            case 'Y': out += year_text(c.year); break;
            case 'm': out += fmt::format("{:02}", c.month); break;
            case 'd': out += fmt::format("{:02}", c.day); break;
            case 'H': out += fmt::format("{:02}", c.hour); break;
            case 'M': out += fmt::format("{:02}", c.minute); break;
            case 'S': out += fmt::format("{:02}", c.second); break;
            case '%': out += '%'; break;
            // An unknown directive is kept whole: "%q" stays "%q".
            default:
                out += '%';
                out += pattern[i];
        }
    }
    return out;
}

std::string format_local_date(int64_t unix_seconds) {
    std::optional<LocalDateTime> t = local_at(unix_seconds);
    // Empty when local_at gives none.
    return t ? format_local(*t, "%Y-%m-%d") : std::string();
}

}  // namespace qm
