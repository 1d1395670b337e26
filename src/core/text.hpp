// Text helpers: UTF-8 validation and decoding, UTF-16 conversion, Unicode lower case
// and the few Unicode properties the program needs. Tables are generated from the
// Unicode data files (tools/gen_unicode.py), so both targets behave the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

bool is_valid_utf8(std::string_view s);

// Decodes the code point at byte offset `i` and advances `i`. Invalid sequences give
// U+FFFD and advance by the length of the maximal invalid prefix (as the WHATWG decoder does).
char32_t next_code_point(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t cp);
// The first `n` code points of `s`, never part of one; invalid sequences count as
// next_code_point reads them.
std::string_view code_point_prefix(std::string_view s, size_t n);
// The text with every invalid sequence replaced by U+FFFD (as next_code_point decodes it).
std::string to_valid_utf8(std::string_view s);

// Lossy conversions: invalid UTF-8 and unpaired surrogates become U+FFFD.
std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
std::wstring utf8_to_wide(std::string_view s);     // Windows' wchar_t is UTF-16
std::string wide_to_utf8(std::wstring_view s);

// Full Unicode lower case of a text (SpecialCasing's unconditional mappings and the
// final-sigma rule), as Rust's str::to_lowercase does it.
std::string to_lower_unicode(std::string_view s);
// Full Unicode upper case (SpecialCasing's unconditional mappings over the simple ones),
// as Rust's str::to_uppercase does it: "ß" becomes "SS".
std::string to_upper_unicode(std::string_view s);
// Lower case of ASCII letters only; every other byte unchanged.
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// Decimal text: an optional "+" and ASCII digits; none when empty, malformed or too large.
std::optional<uint64_t> parse_u64(std::string_view s);

bool is_white_space(char32_t c);   // White_Space property
bool is_alphabetic(char32_t c);    // Alphabetic property
bool is_numeric(char32_t c);       // general categories Nd, Nl, No
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// Removes leading and trailing White_Space code points (Rust's str::trim).
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

}  // namespace qm
