/*
 * Decodes UTF-8 one code point at a time with next_code_point, and builds validation, repair,
 * truncation and UTF-16 and wide conversions on it, with append_utf8 as the matching encoder.
 * Invalid input decodes to U+FFFD, so the converters give text rather than failing. parse_u64 and
 * the ASCII case helpers work byte by byte and take no part in decoding.
 */
#include "core/text.hpp"

namespace qm {

// Requires i < s.size(), since s[i] is read without a check.
char32_t next_code_point(std::string_view s, size_t& i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c0 = b(i);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    size_t need;
    char32_t cp;
    // The allowed range of the first continuation byte; narrowing it for some lead bytes refuses
    // overlong forms, surrogates and code points above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        need = 1;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        need = 2;
        cp = c0 & 0x0F;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        need = 3;
        cp = c0 & 0x07;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        // Lead bytes C0, C1, F5 and above, and stray continuation bytes, each give U+FFFD for one
        // byte.
        ++i;
        return 0xFFFD;
    }
    size_t j = i + 1;
    for (size_t k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) {
            i = j;
            return 0xFFFD;
        }
        unsigned char c = b(j);
        if (c < lo || c > hi) {
            // i stops at the offending byte, so it is read again as the start of the next
            // sequence: E2 82 41 gives U+FFFD for two bytes, then 'A'.
            i = j;
            return 0xFFFD;
        }
        // Only the first continuation byte has the narrowed range.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    i = j;
    return cp;
}

std::string_view code_point_prefix(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) (void)next_code_point(s, i);
    return s.substr(0, i);
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t start = i;
        char32_t cp = next_code_point(s, i);
        // A decoded U+FFFD is an error only when it did not come from its own three-byte encoding
        // in the text.
        if (cp == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

std::string to_valid_utf8(std::string_view s) {
    // Valid text is copied without being re-encoded.
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) append_utf8(out, next_code_point(s, i));
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string utf8_to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = next_code_point(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // Splits into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives D83D and
            // DE00.
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate joins the next unit only when that unit is a low surrogate; any other
        // surrogate on its own becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

std::wstring utf8_to_wide(std::string_view s) {
    static_assert(sizeof(wchar_t) == 2 || sizeof(wchar_t) == 4);
    if constexpr (sizeof(wchar_t) == 2) {
        std::u16string u = utf8_to_utf16(s);
        return std::wstring(u.begin(), u.end());
    } else {
        std::wstring out;
        // A four-byte wchar_t holds each code point unchanged.
        for (size_t i = 0; i < s.size();) out += static_cast<wchar_t>(next_code_point(s, i));
        return out;
    }
}

std::string wide_to_utf8(std::wstring_view s) {
    if constexpr (sizeof(wchar_t) == 2) {
        std::u16string u(s.begin(), s.end());
        return utf16_to_utf8(u);
    } else {
        std::string out;
        for (wchar_t c : s) {
            char32_t cp = static_cast<char32_t>(c);
            append_utf8(out, (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? 0xFFFD : cp);
        }
        return out;
    }
}

std::optional<uint64_t> parse_u64(std::string_view s) {
    // Only one '+' is dropped; "+" on its own is then empty and refused.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Refuses before v * 10 + d could exceed UINT64_MAX: "18446744073709551615" is accepted,
        // "18446744073709551616" is not.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    // Only ASCII letters fold; every other byte, including those in UTF-8 sequences, must match
    // exactly.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace qm
