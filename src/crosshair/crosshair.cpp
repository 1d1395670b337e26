/*
 * Converts the Crosshair record to and from its game convars through one table, kConvars, that
 * pairs each convar name with a member pointer and a value kind. Each writer
 * (crosshair_to_convars, crosshair_cfg_text, crosshair_console_lines) walks the table in order and
 * formats each value with value_text. Reading walks the same table, looks each name up in a
 * ConvarMap and parses the text with apply_convar. Pasted text reaches that map through
 * parse_crosshair_commands, which cuts it at line feeds and ';' and lets collect_crosshair_convars
 * keep only cl_crosshair and cl_ironsight pairs. Numbers go through a strict decimal parser, and
 * integers are clamped into their member's range.
 */
#include "crosshair/crosshair.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/text.hpp"

namespace qm {

namespace {

// Selects which member pointer of a ConvarField is set and how its value is printed and parsed;
// Gap is the signed 16-bit gap, U16 the unsigned screen height.
enum class Kind { U8, Gap, U16, Float, Bool };

// One row of the convar table: name, kind, and where the value lives in the record.
struct ConvarField {
    std::string_view name;
    Kind kind;
    // One pointer per row is set to match kind, except that a U8 row uses either u8 or rgba with
    // channel.
    uint8_t Crosshair::*u8 = nullptr;
    int16_t Crosshair::*i16 = nullptr;
    uint16_t Crosshair::*u16 = nullptr;
    float Crosshair::*f32 = nullptr;
    bool Crosshair::*flag = nullptr;
    Rgba Crosshair::*rgba = nullptr;
    // Index 0 to 3 into the Rgba; read only when rgba is set.
    int channel = 0;
};

// Relies on aggregate order: the third initializer lands in u8.
constexpr ConvarField u8f(std::string_view n, uint8_t Crosshair::*m) { return {n, Kind::U8, m}; }
constexpr ConvarField rgbaf(std::string_view n, Rgba Crosshair::*m, int ch) {
    ConvarField f{n, Kind::U8};
    f.rgba = m;
    f.channel = ch;
    return f;
}
constexpr ConvarField boolf(std::string_view n, bool Crosshair::*m) {
    ConvarField f{n, Kind::Bool};
    f.flag = m;
    return f;
}
constexpr ConvarField floatf(std::string_view n, float Crosshair::*m) {
    ConvarField f{n, Kind::Float};
    f.f32 = m;
    return f;
}

// The row order is the output order of every writer below. Gap and height rows are built by hand
// because no helper builds the Gap and U16 kinds.
constexpr std::array<ConvarField, 24> kConvars = [] {
    ConvarField gap{"cl_crosshair_gap", Kind::Gap};
    gap.i16 = &Crosshair::gap;
    ConvarField height{"cl_crosshair_screen_height", Kind::U16};
    height.u16 = &Crosshair::screen_height;
    return std::array<ConvarField, 24>{
        u8f("cl_crosshairstyle", &Crosshair::style),
        u8f("cl_crosshair_length", &Crosshair::length),
        u8f("cl_crosshair_thickness", &Crosshair::thickness),
        gap,
        u8f("cl_crosshair_drawoutline", &Crosshair::outline_mode),
        rgbaf("cl_crosshaircolor_r", &Crosshair::color, 0),
        rgbaf("cl_crosshaircolor_g", &Crosshair::color, 1),
        rgbaf("cl_crosshaircolor_b", &Crosshair::color, 2),
        rgbaf("cl_crosshaircolor_a", &Crosshair::color, 3),
        rgbaf("cl_crosshairoutline_r", &Crosshair::outline_color, 0),
        rgbaf("cl_crosshairoutline_g", &Crosshair::outline_color, 1),
        rgbaf("cl_crosshairoutline_b", &Crosshair::outline_color, 2),
        rgbaf("cl_crosshairoutline_a", &Crosshair::outline_color, 3),
        boolf("cl_crosshairdot", &Crosshair::center_dot),
        boolf("cl_crosshair_t", &Crosshair::t_style),
        boolf("cl_crosshair_recoil", &Crosshair::follow_recoil),
        u8f("cl_crosshair_dynamic_spread_limit", &Crosshair::dynamic_spread_limit),
        u8f("cl_crosshair_dynamic_splitdist", &Crosshair::split_distance),
        floatf("cl_crosshair_dynamic_splitalpha_innermod", &Crosshair::inner_split_alpha),
        floatf("cl_crosshair_dynamic_splitalpha_outermod", &Crosshair::outer_split_alpha),
        floatf("cl_crosshair_dynamic_maxdist_splitratio", &Crosshair::split_size_ratio),
        height,
        floatf("cl_ironsight_dot_scale", &Crosshair::scope_dot_scale),
        boolf("cl_ironsight_usecrosshaircolor", &Crosshair::scope_dot_use_crosshair_color),
    };
}();

// A non-null rgba marks a colour channel row; otherwise u8 must be set.
uint8_t& u8_ref(Crosshair& c, const ConvarField& f) {
    return f.rgba ? (c.*f.rgba)[static_cast<size_t>(f.channel)] : c.*f.u8;
}
uint8_t u8_value(const Crosshair& c, const ConvarField& f) {
    return f.rgba ? (c.*f.rgba)[static_cast<size_t>(f.channel)] : c.*f.u8;
}

// Example: with bool_words true a set flag prints "true", else "1"; a Float of 0.3f goes through
// format_convar_number and prints "0.3".
std::string value_text(const Crosshair& c, const ConvarField& f, bool bool_words) {
    switch (f.kind) {
        case Kind::U8: return std::to_string(u8_value(c, f));
        case Kind::Gap: return std::to_string(c.*f.i16);
        case Kind::U16: return std::to_string(c.*f.u16);
        case Kind::Float: return format_convar_number(c.*f.f32);
        case Kind::Bool: {
            bool b = c.*f.flag;
            if (bool_words) return b ? "true" : "false";
            return b ? "1" : "0";
        }
    }
    // Reached only for a Kind value outside its enumerators.
    return {};
}

bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Decimal digits (and a point) followed by an optional exponent: the shape of a finite
// number, checked before handing it to from_chars, which would also take "nan(...)" forms.
bool finite_number_shape(std::string_view s) {
    // digits counts integer and fraction digits together, so ".5" and "5." pass while "." alone
    // fails.
    size_t i = 0, digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exp_digits;
        // An exponent marker with no digits, as in "1e" or "1e+", fails the shape.
        if (exp_digits == 0) return false;
    }
    // Any trailing character, such as in "1x" or " 1", fails; a leading sign also fails, so the
    // caller strips it first.
    return i == s.size();
}

// Whether a finite-shaped number that from_chars found out of range is huge (else tiny):
// the position of its first significant digit plus its exponent decides.
bool overflows(std::string_view s) {
    // magnitude counts integer digits from the first non-zero one, or goes negative by one per
    // leading zero after the point. Example "0.001e-400": -2 from the fraction, -400 from the
    // exponent, so tiny; "123e400" gives 3 + 400, so huge.
    long long magnitude = 0;
    size_t i = 0;
    bool seen_nonzero = false;
    for (; i < s.size() && is_ascii_digit(s[i]); ++i) {
        if (s[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++magnitude;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_ascii_digit(s[i]); ++i) {
            // Once a non-zero integer digit is seen, fraction digits no longer change the
            // magnitude.
            if (seen_nonzero) break;
            if (s[i] != '0') {
                seen_nonzero = true;
                break;
            }
            --magnitude;
        }
        while (i < s.size() && is_ascii_digit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        long long e = 0;
        // The exponent saturates at 10^12, so a very long run of exponent digits cannot overflow
        // long long.
        for (; i < s.size(); ++i) e = std::min<long long>(e * 10 + (s[i] - '0'), 1'000'000'000'000LL);
        magnitude += neg ? -e : e;
    }
    return magnitude > 0;
}

// Parses a convar's number: decimal with optional sign, fraction and exponent, or the
// words for infinity and not-a-number.
std::optional<double> parse_convar_double(std::string_view s) {
    // The sign is taken off first so "-inf", "+nan" and "-1e5" all work; the value is negated at
    // the end.
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    double v;
    // Only the whole words inf, infinity and nan, compared with ascii_iequals, are taken this way;
    // a form such as "nan(1)" falls to the shape check and fails.
    if (ascii_iequals(s, "inf") || ascii_iequals(s, "infinity")) {
        v = std::numeric_limits<double>::infinity();
    } else if (ascii_iequals(s, "nan")) {
        v = std::numeric_limits<double>::quiet_NaN();
    } else {
        if (!finite_number_shape(s)) return std::nullopt;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars reports out of range for both overflow and underflow; overflows picks
        // infinity or 0. Example: "1e400" gives infinity, "1e-400" gives 0.
        if (r.ec == std::errc::result_out_of_range) {
            v = overflows(s) ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
            return std::nullopt;
        }
    }
    return neg ? -v : v;
}

// Rounds half away from zero and saturates into [lo, hi]; not-a-number gives 0.
long round_clamp(double v, long lo, long hi) {
    // NaN gives 0 even though 0 lies outside a range whose lo is above 0; every caller here has lo
    // at most 0.
    if (std::isnan(v)) return 0;
    // Examples: 254.6 gives 255, -3 with [0, 255] gives 0, infinity gives hi.
    v = std::round(v);
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<long>(v);
}

// Trims, then drops every leading and trailing double quote, so "\"5\"" gives "5"; spaces inside
// the quotes stay and later fail the number shape.
std::string_view strip_value(std::string_view v) {
    v = trim(v);
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    return v;
}

void apply_convar(Crosshair& c, const ConvarField& f, std::string_view raw) {
    std::string_view text = strip_value(raw);
    // Only exactly "1" or "true" sets the flag; any other text, including "TRUE", "2" or "", sets
    // it false rather than keeping the default.
    if (f.kind == Kind::Bool) {
        c.*f.flag = text == "1" || text == "true";
        return;
    }
    auto num = parse_convar_double(text);
    // Unparsable numbers leave the member as it was, which is the default when called from
    // crosshair_from_convars.
    if (!num) return;
    switch (f.kind) {
        // Example: "254.6" stores 255, "1e9" stores 255, "-inf" stores 0.
        case Kind::U8: u8_ref(c, f) = static_cast<uint8_t>(round_clamp(*num, 0, 255)); break;
        case Kind::Gap: c.*f.i16 = static_cast<int16_t>(round_clamp(*num, -32768, 32767)); break;
        case Kind::U16: c.*f.u16 = static_cast<uint16_t>(round_clamp(*num, 0, 65535)); break;
        case Kind::Float: {
            // Not-a-number would poison comparisons, the preview and share codes: keep the default.
            float v = static_cast<float>(*num);
            // Infinity is stored; only NaN is refused.
            if (!std::isnan(v)) c.*f.f32 = v;
            break;
        }
        case Kind::Bool: break;
    }
}

// Splits at White_Space runs (as a whitespace word splitter does), at most `max` words.
size_t split_words(std::string_view s, std::string_view* words, size_t max) {
    size_t n = 0, i = 0;
    size_t word_start = std::string_view::npos;
    // Stops scanning once max words are found, so with max 2 "name 5 extra" yields "name" and "5".
    while (i < s.size() && n < max) {
        size_t at = i;
        // ASCII bytes are read directly; for other bytes next_code_point is relied on to move i
        // past the whole sequence.
        char32_t cp = static_cast<unsigned char>(s[i]) < 0x80 ? static_cast<unsigned char>(s[i++]) : next_code_point(s, i);
        if (is_white_space(cp)) {
            if (word_start != std::string_view::npos) {
                words[n++] = s.substr(word_start, at - word_start);
                word_start = std::string_view::npos;
            }
        } else if (word_start == std::string_view::npos) {
            word_start = at;
        }
    }
    // A last word with no whitespace after it runs to the end of the text.
    if (n < max && word_start != std::string_view::npos) words[n++] = s.substr(word_start);
    return n;
}

}  // namespace

std::string_view crosshair_style_label(uint8_t style) {
    // Indexes the ten labels only when in range.
    return style < kCrosshairStyleLabels.size() ? kCrosshairStyleLabels[style] : std::string_view{};
}

bool is_dynamic_style(uint8_t style) {
    return style == 0 || style == 1 || style == 2 || style == 5 || style == 7;
}

std::string format_convar_number(float v) {
    char buf[64];
    // Fixed notation with two decimals. Example: 1.0f writes "1.00", which the trimming below
    // turns into "1"; 0.3f becomes "0.30", then "0.3".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    // Only a fixed-point text has a fraction to shorten ("inf" and "nan" stay as they are).
    if (s.find('.') != std::string_view::npos) {
        while (!s.empty() && s.back() == '0') s.remove_suffix(1);
        while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    }
    return std::string(s);
}

std::vector<ConvarPair> crosshair_to_convars(const Crosshair& c, bool bool_words) {
    std::vector<ConvarPair> out;
    out.reserve(kConvars.size());
    // One pair per table row, in table order.
    for (const auto& f : kConvars) out.emplace_back(std::string(f.name), value_text(c, f, bool_words));
    return out;
}

// Starts from the record's defaults; lookups use the table's lower-case names as written, so map
// keys must already be lower case, as collect_crosshair_convars makes them.
Crosshair crosshair_from_convars(const ConvarMap& convars) {
    Crosshair c;
    for (const auto& f : kConvars) {
        auto it = convars.find(std::string(f.name));
        if (it != convars.end()) apply_convar(c, f, it->second);
    }
    // Clamped after all parsing: a style of 12 becomes 9; other members keep their full type
    // range.
    c.style = std::min<uint8_t>(c.style, 9);
    c.outline_mode = std::min<uint8_t>(c.outline_mode, 2);
    c.thickness = std::min<uint8_t>(c.thickness, 32);
    return c;
}

std::string crosshair_cfg_text(const Crosshair& c) {
    std::string out;
    // Capacity guess only; the text grows as needed.
    out.reserve(900);
    for (const auto& f : kConvars) {
        if (!out.empty()) out += '\n';
        out += f.name;
        out += ' ';
        out += value_text(c, f, false);
    }
    return out;
}

std::vector<std::string> crosshair_console_lines(const Crosshair& c, size_t max_line_len) {
    std::vector<std::string> lines;
    for (const auto& f : kConvars) {
        std::string cmd = std::string(f.name) + ' ' + value_text(c, f, false);
        // The 1 counts the ';' separator. Example with max 20: "a 1" then "b 2" gives 3 + 1 + 3 =
        // 7, so the line becomes "a 1;b 2". A first command longer than max still starts its own
        // line.
        if (!lines.empty() && lines.back().size() + 1 + cmd.size() <= max_line_len) {
            lines.back() += ';';
            lines.back() += cmd;
        } else {
            lines.push_back(std::move(cmd));
        }
    }
    return lines;
}

void collect_crosshair_convars(ConvarMap& out, std::span<const std::string_view> segments) {
    for (std::string_view seg : segments) {
        std::string_view words[2];
        // Segments with fewer than two words are skipped, and words after the second are ignored.
        if (split_words(seg, words, 2) < 2) continue;
        // Names are lower-cased so that mixed-case names match the table.
        std::string name = to_lower_unicode(words[0]);
        if (!(name.starts_with("cl_crosshair") || name.starts_with("cl_ironsight"))) continue;
        // A later pair of the same name replaces an earlier one; quotes are stripped here and
        // again in apply_convar, which leaves the value unchanged.
        out.insert_or_assign(std::move(name), std::string(strip_value(words[1])));
    }
}

std::optional<Crosshair> parse_crosshair_commands(std::string_view text) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    // i runs up to size so the text after the last separator forms a segment; empty segments are
    // dropped by the word count.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == ';') {
            segments.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    ConvarMap convars;
    collect_crosshair_convars(convars, segments);
    // Any name with a matching prefix counts, even one absent from the table, which then yields
    // the default crosshair.
    if (convars.empty()) return std::nullopt;
    return crosshair_from_convars(convars);
}

std::span<const CrosshairPreset> crosshair_presets() {
    // Built once on the first call; make sets only its listed members, in the order colour, style,
    // outline, length, thickness, gap, T style, and the rest keep the record's defaults.
    static const std::array<CrosshairPreset, 6> presets = [] {
        auto make = [](Rgba color, uint8_t style, uint8_t outline, uint8_t length, uint8_t thickness, int16_t gap,
                       bool t_style) {
            Crosshair c;
            c.color = color;
            c.style = style;
            c.outline_mode = outline;
            c.length = length;
            c.thickness = thickness;
            c.gap = gap;
            c.t_style = t_style;
            return c;
        };
        return std::array<CrosshairPreset, 6>{{
            {"Classic green", make({0, 255, 0, 255}, 4, 1, 7, 1, 4, false)},
            {"Small yellow", make({255, 255, 0, 255}, 4, 2, 4, 1, 2, false)},
            {"Cyan T", make({0, 255, 255, 255}, 4, 1, 6, 1, 3, true)},
            {"Pink bold", make({255, 0, 255, 255}, 4, 1, 5, 2, 2, false)},
            {"White dot", make({255, 255, 255, 255}, 6, 1, 7, 3, 4, false)},
            {"Dynamic quad", make({50, 250, 50, 255}, 7, 0, 6, 1, 3, false)},
        }};
    }();
    // The span refers to a function-local static, so it stays valid for the rest of the program.
    return presets;
}

}  // namespace qm
