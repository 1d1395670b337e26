/*
 * Turns parsed values into message text and carries out the reader's non-template reads and
 * failure records. `describe_value` gives the reader's technical wording ("invalid type: integer
 * `5`, expected a string"), while `plain_value` gives the user's wording that `said_plainly` puts
 * in `error.plain`. Every failure goes through `fail`, which replaces the whole `error`. The span
 * and keys are then filled by `entry` and `element` as the failure travels back out through the
 * enclosing tables and arrays.
 */
#include "core/doc_reader.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/text.hpp"

namespace qm {

// ---- value descriptions ----

// Rust-style shortest text of a float for messages.
static std::string float_message_text(double f) {
    // NaN and infinities are named before formatting so they keep these fixed spellings.
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    std::string s = fmt::format("{}", f);
    // A whole float such as 3.0 formats as "3" and gets ".0" back, giving "3.0"; "2.5" and "1e+20"
    // already show they are floats and stay as they are.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

static std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        // The loop moves forward only because `next_code_point` advances `i` past the code point
        // it returns.
        char32_t cp = next_code_point(s, i);
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case 0: out += "\\0"; break;
        default:
            if (cp < 0x20 || cp == 0x7f)
                out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
            else
                append_utf8(out, cp);
        }
    }
    out += '"';
    return out;
}

std::string describe_value(const DocValue& v) {
    switch (v.kind) {
    case DocValue::Kind::String: return "string " + debug_quoted(v.text);
    case DocValue::Kind::Integer:
        return v.big_unsigned ? fmt::format("integer `{}`", v.u) : fmt::format("integer `{}`", v.i);
    case DocValue::Kind::Float: return "floating point `" + float_message_text(v.f) + "`";
    case DocValue::Kind::Boolean: return v.b ? "boolean `true`" : "boolean `false`";
    case DocValue::Kind::Array: return "sequence";
    case DocValue::Kind::Table: return "map";
    case DocValue::Kind::DateTime: return v.text;  // the library's name: date, time or date-time
    case DocValue::Kind::Null: return "null";
    }
    // Reached only for a kind outside the listed enumerators.
    return "map";
}

std::string plain_value(const DocValue& v) {
    switch (v.kind) {
    case DocValue::Kind::String: return debug_quoted(v.text);
    case DocValue::Kind::Integer: return v.big_unsigned ? fmt::format("{}", v.u) : fmt::format("{}", v.i);
    case DocValue::Kind::Float: return float_message_text(v.f);
    case DocValue::Kind::Boolean: return v.b ? "true" : "false";
    case DocValue::Kind::Array: return "a list";
    case DocValue::Kind::Table: return "a table";
    case DocValue::Kind::DateTime: return "a " + v.text;
    case DocValue::Kind::Null: return "nothing";
    }
    return "a table";
}

// ---- reader ----

std::string DocReader::whole_number_text(int64_t min, uint64_t max) {
    // The maximum is unsigned so that the u64 limit prints in full: u8 gives "a whole number from
    // 0 to 255", i16 gives "from -32768 to 32767".
    return fmt::format("a whole number from {} to {}", min, max);
}

bool DocReader::said_plainly(bool ok, const DocValue& v, std::string_view takes) {
    if (!ok) error.plain = fmt::format("{} is not allowed here: it takes {}", plain_value(v), takes);
    return ok;
}

bool DocReader::fail(std::string message) {
    // Replaces any earlier error, clearing its span and keys as well.
    error = ReadError{std::move(message), std::nullopt, {}};
    return false;
}
bool DocReader::invalid_type(const DocValue& v, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", describe_value(v), expected));
}
bool DocReader::invalid_value(const DocValue& v, std::string_view expected) {
    return fail(fmt::format("invalid value: {}, expected {}", describe_value(v), expected));
}
bool DocReader::invalid_length(size_t n, std::string_view expected) {
    return fail(fmt::format("invalid length {}, expected {}", n, expected));
}
bool DocReader::missing_field(std::string_view name) { return fail(fmt::format("missing field `{}`", name)); }

bool DocReader::read_string(const DocValue& v, std::string& out) {
    if (v.kind != DocValue::Kind::String) return invalid_type(v, "a string");
    out = v.text;
    return true;
}

bool DocReader::read_bool(const DocValue& v, bool& out) {
    if (v.kind != DocValue::Kind::Boolean) return invalid_type(v, "a boolean");
    out = v.b;
    return true;
}

bool DocReader::read_f32(const DocValue& v, float& out) {
    if (v.kind == DocValue::Kind::Float) {
        out = static_cast<float>(v.f);
        return true;
    }
    if (v.kind == DocValue::Kind::Integer) {
        // Large integers may round to the nearest float.
        out = v.big_unsigned ? static_cast<float>(v.u) : static_cast<float>(v.i);
        return true;
    }
    // `invalid_type` runs first as the argument, so `plain` is set after `fail` has reset the
    // error; the other order would lose it.
    return said_plainly(invalid_type(v, "f32"), v, "a number");
}

}  // namespace qm
