#include <algorithm>
#include <cstdint>

#include "core/text.hpp"

namespace qm {
namespace {

struct Range {
    char32_t first, last;
};

// Every `step`-th code point from `first`, `count` of them, lowers to itself plus `delta`.
struct LowerRun {
    char32_t first;
    uint16_t count;
    uint8_t step;
    int32_t delta;
};

// Lower case longer than one code point; `to` is padded with zeros.
struct LowerSpecial {
    char32_t cp;
    char32_t to[3];
};

// The upper-case tables have the same shape.
using UpperRun = LowerRun;
using UpperSpecial = LowerSpecial;

#include "core/unicode_tables.inc"

template <size_t N>
bool in_ranges(const Range (&table)[N], char32_t c) {
    auto it = std::upper_bound(std::begin(table), std::end(table), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    return it != std::begin(table) && c <= (it - 1)->last;
}

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

template <size_t N>
char32_t map_runs(const LowerRun (&runs)[N], char32_t c) {
    auto it = std::upper_bound(std::begin(runs), std::end(runs), c,
                               [](char32_t v, const LowerRun& r) { return v < r.first; });
    if (it == std::begin(runs)) return c;
    const LowerRun& r = *(it - 1);
    char32_t off = c - r.first;
    if (off % r.step != 0 || off / r.step >= r.count) return c;
    return static_cast<char32_t>(static_cast<int32_t>(c) + r.delta);
}

template <size_t N>
const LowerSpecial* find_special(const LowerSpecial (&table)[N], char32_t c) {
    auto it = std::lower_bound(std::begin(table), std::end(table), c,
                               [](const LowerSpecial& e, char32_t v) { return e.cp < v; });
    return it != std::end(table) && it->cp == c ? it : nullptr;
}

// Simple lower case; code points with a longer mapping are handled by the caller.
char32_t lower_simple(char32_t c) { return map_runs(kLowerRuns, c); }
const LowerSpecial* lower_special(char32_t c) { return find_special(kLowerSpecial, c); }

char ascii_lower_byte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True if, skipping case-ignorable code points from byte `i` on, the next one is cased.
bool cased_follows(std::string_view s, size_t i) {
    while (i < s.size()) {
        char32_t c = next_code_point(s, i);
        if (!is_case_ignorable(c)) return is_cased(c);
    }
    return false;
}

}  // namespace

std::string to_lower_unicode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) out += ascii_lower_byte(s[i++]);
    if (i == s.size()) return out;

    // Whether the last code point that is not case-ignorable was cased; this decides,
    // together with what follows, whether a capital sigma ends a word.
    bool after_cased = false;
    for (size_t k = i; k-- > 0;) {
        char32_t c = static_cast<unsigned char>(s[k]);
        if (!is_case_ignorable(c)) {
            after_cased = is_cased(c);
            break;
        }
    }

    while (i < s.size()) {
        char32_t c = next_code_point(s, i);
        if (c == 0x03A3) {
            append_utf8(out, after_cased && !cased_follows(s, i) ? 0x03C2 : 0x03C3);
        } else if (c < 0x80) {
            out += ascii_lower_byte(static_cast<char>(c));
        } else if (const LowerSpecial* e = lower_special(c)) {
            for (char32_t t : e->to)
                if (t) append_utf8(out, t);
        } else {
            append_utf8(out, lower_simple(c));
        }
        if (!is_case_ignorable(c)) after_cased = is_cased(c);
    }
    return out;
}

std::string to_upper_unicode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t c = next_code_point(s, i);
        if (const UpperSpecial* e = find_special(kUpperSpecial, c)) {
            for (char32_t t : e->to)
                if (t) append_utf8(out, t);
        } else {
            append_utf8(out, map_runs(kUpperRuns, c));
        }
    }
    return out;
}

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return in_ranges(kWhiteSpace, c);
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return in_ranges(kAlphabetic, c);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return in_ranges(kNumeric, c);
}

std::string_view trim_start(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        size_t next = i;
        // Invalid bytes decode to U+FFFD, which is not white space, so trimming stops there.
        if (!is_white_space(next_code_point(s, next))) break;
        i = next;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    size_t end = s.size();
    while (end > 0) {
        // Back up to the lead byte of the last sequence, then decode it forwards; it must
        // end exactly at `end`, or the bytes are invalid and trimming stops.
        size_t lead = end - 1;
        while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
        size_t next = lead;
        char32_t c = next_code_point(s, next);
        if (next != end || !is_white_space(c)) break;
        end = lead;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

}  // namespace qm
