/*
 * Builds TOML text in an output buffer from table header lines and "name = value" lines, with
 * helpers that render strings, floats and arrays as TOML value text. Each typed key method formats
 * its value and passes it to key, which appends the line as given. A u64 above the signed 64-bit
 * limit writes no line and leaves a message in error_, where only the first such message is kept.
 */
#include "core/toml_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/text.hpp"

namespace qm {

void TomlWriter::header(std::string_view line) {
    // A blank line separates a header from earlier output; the first header in an empty buffer
    // gets none.
    if (!out_.empty()) out_ += '\n';
    out_ += line;
    out_ += '\n';
}

void TomlWriter::key(std::string_view name, std::string_view value_text) {
    out_ += name;
    out_ += " = ";
    out_ += value_text;
    out_ += '\n';
}

void TomlWriter::key_int(std::string_view name, int64_t v) { key(name, std::to_string(v)); }

void TomlWriter::key_uint(std::string_view name, uint64_t v) {
    // TOML integers are signed 64-bit.
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        // The key line is left out entirely, and a later out-of-range value does not replace the
        // first message.
        if (!error_) error_ = "out-of-range value for u64 type";
        return;
    }
    key(name, std::to_string(v));
}

void TomlWriter::key_float(std::string_view name, float v) { key(name, flt(v)); }

void TomlWriter::key_str_list(std::string_view name, const std::vector<std::string>& v) {
    std::vector<std::string> elems;
    elems.reserve(v.size());
    for (const std::string& s : v) elems.push_back(str(s));
    key(name, array(elems));
}

std::string TomlWriter::str(std::string_view v) {
    std::string out;
    out.reserve(v.size() + 2);
    out += '"';
    size_t i = 0;
    while (i < v.size()) {
        unsigned char b = static_cast<unsigned char>(v[i]);
        // Printable ASCII is copied directly, escaping only quote and backslash; any other byte
        // starts a decoded code point, so multi-byte UTF-8 is appended again as a whole character.
        if (b >= 0x20 && b < 0x7f) {
            if (b == '"' || b == '\\') out += '\\';
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t cp = next_code_point(v, i);
        switch (cp) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (cp < 0x20 || cp == 0x7f)
                out += fmt::format("\\u{:04X}", static_cast<uint32_t>(cp));
            else
                append_utf8(out, cp);
        }
    }
    out += '"';
    return out;
}

std::string TomlWriter::flt(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string s = fmt::format("{}", v);  // shortest text that reads back as the same float
    size_t e = s.find('e');
    if (e != std::string::npos && v == std::trunc(v)) {
        // A whole number keeps the ".0" form: expand "1.5e+17" to "150000000000000000".
        int exp = std::stoi(s.substr(e + 1));
        std::string mantissa = s.substr(0, e);
        size_t dot = mantissa.find('.');
        int fraction = 0;
        if (dot != std::string::npos) {
            fraction = static_cast<int>(mantissa.size() - dot - 1);
            mantissa.erase(dot, 1);
        }
        // With "1.5e+17", exp is 17 and fraction is 1, so "15" gets 16 zeros; max keeps the count
        // from going negative.
        s = mantissa + std::string(static_cast<size_t>(std::max(exp - fraction, 0)), '0');
    }
    // Text with neither '.' nor 'e', such as "3" from 3.0f, gets ".0" so it reads back as a float,
    // not an integer.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string TomlWriter::array(const std::vector<std::string>& elems) {
    if (elems.empty()) return "[]";
    // Empty and one-element arrays stay on one line; longer ones put each element on its own
    // indented line with a trailing comma.
    if (elems.size() == 1) return "[" + elems[0] + "]";
    std::string out = "[\n";
    for (const std::string& e : elems) {
        out += "    ";
        out += e;
        out += ",\n";
    }
    out += "]";
    return out;
}

}  // namespace qm
