#include "core/toml_doc.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/text.hpp"

namespace qm {

// ---- positions ----

namespace {

// Line starts of the text, and the byte offset of a (line, column) pair counted in code points.
class SourceMap {
public:
    explicit SourceMap(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') starts_.push_back(i + 1);
        ascii_.assign(starts_.size(), 1);
        cps_.resize(starts_.size());
        for (size_t l = 0; l < starts_.size(); ++l) {
            size_t end = line_end(l);
            for (size_t i = starts_[l]; i < end; ++i)
                if (static_cast<unsigned char>(text[i]) >= 0x80) {
                    ascii_[l] = 0;
                    break;
                }
        }
    }

    size_t line_end(size_t l) const { return l + 1 < starts_.size() ? starts_[l + 1] - 1 : text_.size(); }

    // line and column from 1, as the TOML library counts them.
    size_t offset(size_t line, size_t column) {
        if (line == 0) return 0;
        if (line > starts_.size()) return text_.size();
        size_t l = line - 1;
        size_t col = column == 0 ? 0 : column - 1;
        size_t start = starts_[l];
        if (ascii_[l]) return std::min(start + col, text_.size());
        std::vector<size_t>& cps = cps_[l];
        if (cps.empty()) {
            // Every code point's start on this line, plus the line's end.
            size_t end = line_end(l);
            size_t i = start;
            while (i < end) {
                cps.push_back(i);
                (void)next_code_point(text_, i);
                if (i > end) i = end;
            }
            cps.push_back(end);
        }
        if (col < cps.size()) return cps[col];
        return std::min(cps.back() + (col - (cps.size() - 1)), text_.size());
    }

    // Line from 1 and column from 1 (code points) of a byte offset.
    std::pair<size_t, size_t> line_col(size_t off) const {
        size_t l = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), off) - starts_.begin()) - 1;
        size_t col = 0;
        std::string_view line = text_.substr(starts_[l], std::min(off, text_.size()) - starts_[l]);
        size_t i = 0;
        while (i < line.size()) {
            (void)next_code_point(line, i);
            ++col;
        }
        if (off > text_.size()) col += off - text_.size();
        return {l + 1, col + 1};
    }

    std::string_view line_text(size_t line) const {
        if (line == 0 || line > starts_.size()) return {};
        std::string_view t = text_.substr(starts_[line - 1], line_end(line - 1) - starts_[line - 1]);
        if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
        return t;
    }

private:
    std::string_view text_;
    std::vector<size_t> starts_;
    std::vector<char> ascii_;
    std::vector<std::vector<size_t>> cps_;
};

// ---- what TOML 1.1.0 refuses but the TOML library's unreleased mode accepts ----

struct Violation {
    size_t offset;
    std::string message;
    bool cut = false;  // the library is not given the text from here on
};

// Each part of a dotted key or table header is a table level: the converter below recurses
// once per level, and the library's header handling slows with the square of the parts.
constexpr size_t kMaxKeyParts = 64;
// The converter's own bound, for any nesting the walk below did not follow.
constexpr int kMaxConvertDepth = 1024;

class Checker {
public:
    explicit Checker(std::string_view s) : s_(s) {}

    // Walks the document as far as it can follow it; stops at the first violation or at
    // anything it does not expect (the library reports real syntax errors).
    std::optional<Violation> run() {
        document();
        return found_;
    }

private:
    bool eof() const { return p_ >= s_.size(); }
    char c() const { return s_[p_]; }
    bool starts(std::string_view t) const { return s_.substr(p_, t.size()) == t; }

    bool report(size_t at, std::string msg) {
        found_ = Violation{at, std::move(msg)};
        return false;
    }

    void skip_ws() {
        while (!eof() && (c() == ' ' || c() == '\t')) ++p_;
    }
    void skip_line() {
        while (!eof() && c() != '\n') ++p_;
        if (!eof()) ++p_;
    }
    void skip_ws_nl() {
        for (;;) {
            skip_ws();
            if (eof()) return;
            if (c() == '#') {
                while (!eof() && c() != '\n') ++p_;
                continue;
            }
            if (c() == '\n' || c() == '\r') {
                ++p_;
                continue;
            }
            return;
        }
    }

    bool basic_string() {
        ++p_;
        while (!eof()) {
            char ch = c();
            if (ch == '\\') {
                p_ += 2;
                continue;
            }
            if (ch == '"') {
                ++p_;
                return true;
            }
            if (ch == '\n') return false;
            ++p_;
        }
        return false;
    }
    bool literal_string() {
        ++p_;
        while (!eof()) {
            if (c() == '\'') {
                ++p_;
                return true;
            }
            if (c() == '\n') return false;
            ++p_;
        }
        return false;
    }
    bool multiline(char q, bool escapes) {
        const char close[4] = {q, q, q, 0};
        p_ += 3;
        while (!eof()) {
            if (escapes && c() == '\\') {
                p_ += 2;
                continue;
            }
            if (starts(close)) {
                p_ += 3;
                // Up to two quotes may stand right before the closing delimiter.
                for (int extra = 0; extra < 2 && !eof() && c() == q; ++extra) ++p_;
                return true;
            }
            ++p_;
        }
        return false;
    }

    static bool key_end(unsigned char u) {
        switch (u) {
        case ' ': case '\t': case '.': case '=': case ']': case '[': case '"': case '\'':
        case ',': case '}': case '{': case '#': case '\n': case '\r':
            return true;
        default:
            return false;
        }
    }

    bool keys() {
        skip_ws();
        const size_t start = p_;
        for (size_t parts = 1;; ++parts) {
            if (parts > kMaxKeyParts) {
                found_ = Violation{start, fmt::format("a key may have at most {} dotted parts", kMaxKeyParts), true};
                return false;
            }
            skip_ws();
            if (eof()) return false;
            char ch = c();
            if (ch == '"') {
                if (!basic_string()) return false;
            } else if (ch == '\'') {
                if (!literal_string()) return false;
            } else {
                size_t start = p_;
                while (!eof() && !key_end(static_cast<unsigned char>(c()))) {
                    unsigned char u = static_cast<unsigned char>(c());
                    if (u == '+') return report(p_, "'+' is not allowed in a bare key; quote the key");
                    if (u >= 0x80) return report(p_, "non-ASCII characters are not allowed in a bare key; quote the key");
                    ++p_;
                }
                if (p_ == start) return false;
            }
            skip_ws();
            if (!eof() && c() == '.') {
                ++p_;
                continue;
            }
            return true;
        }
    }

    static bool value_end(char ch) {
        return ch == ' ' || ch == '\t' || ch == ',' || ch == ']' || ch == '}' || ch == '#' || ch == '\n' || ch == '\r';
    }

    bool scalar() {
        size_t start = p_;
        while (!eof() && !value_end(c())) ++p_;
        std::string_view tok = s_.substr(start, p_ - start);
        if (tok.empty()) return false;
        std::string_view t = tok;
        if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
        if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && t.find_first_of(".pP") != std::string_view::npos)
            return report(start, "hexadecimal floating-point values are not allowed");
        // A date and a time separated by one space form one value.
        if (tok.size() == 10 && tok[4] == '-' && tok[7] == '-' && p_ + 1 < s_.size() && s_[p_] == ' ' &&
            s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9') {
            ++p_;
            while (!eof() && !value_end(c())) ++p_;
        }
        return true;
    }

    bool value() {
        skip_ws();
        if (eof()) return false;
        switch (c()) {
        case '"': return starts("\"\"\"") ? multiline('"', true) : basic_string();
        case '\'': return starts("'''") ? multiline('\'', false) : literal_string();
        case '[': return bracketed(']', false);
        case '{': return bracketed('}', true);
        default: return scalar();
        }
    }

    bool key_value() {
        if (!keys()) return false;
        if (eof() || c() != '=') return false;
        ++p_;
        return value();
    }

    // An array (values) or an inline table (key/value pairs): comma-separated up to `close`,
    // line breaks and a trailing comma allowed.
    bool bracketed(char close, bool pairs) {
        if (++depth_ > 600) return false;
        ++p_;
        for (;;) {
            skip_ws_nl();
            if (eof()) return false;
            if (c() == close) break;
            if (!(pairs ? key_value() : value())) return false;
            skip_ws_nl();
            if (eof()) return false;
            if (c() == ',') {
                ++p_;
                continue;
            }
            if (c() != close) return false;
            break;
        }
        ++p_;
        --depth_;
        return true;
    }

    void document() {
        while (!eof()) {
            skip_ws();
            if (eof()) return;
            char ch = c();
            if (ch == '#') {
                skip_line();
                continue;
            }
            if (ch == '\n' || ch == '\r') {
                ++p_;
                continue;
            }
            if (ch == '[') {
                ++p_;
                if (!eof() && c() == '[') ++p_;
                if (!keys()) return;
                skip_line();
                continue;
            }
            if (!key_value()) return;
            skip_line();
        }
    }

    std::string_view s_;
    size_t p_ = 0;
    int depth_ = 0;
    std::optional<Violation> found_;
};

// ---- input the TOML library can't be given ----

// The library's white-space test has no answer for some code points (its tables fall through
// to "unreachable", which is undefined behaviour): U+00A1 to U+0499, U+2C7E to U+3077 and
// U+FB46 to U+FEFE, except U+3000. The test runs on every character outside strings and
// comments, on the character after a backslash in a multi-line basic string, and on the first
// one after a line-ending backslash. The build's copy of the library answers "no" there
// (cmake/patches/tomlplusplus-*.patch) for the places this scan does not predict; the scan
// keeps the program's own message where it does.
bool whitespace_test_undefined(char32_t c) {
    if (c <= 0xA0 || c >= 0xFEFF || c == 0x3000) return false;
    const uint32_t block = (static_cast<uint32_t>(c) - 0xA0) / 0x3FA;
    return block == 0 || block == 11 || block == 63;
}

// The first such code point where the library would test it; the text before it is safe.
std::optional<Violation> unsafe_for_library(std::string_view s) {
    enum class In { Nothing, Comment, Basic, Literal, MultiBasic, MultiLiteral };
    In in = In::Nothing;
    bool after_backslash = false, skipping = false;
    auto quotes_at = [&](size_t i, char q) {
        size_t n = 0;
        while (i + n < s.size() && s[i + n] == q) ++n;
        return n;
    };
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const char ch = s[i];
        const char32_t cp = next_code_point(s, i);
        auto found = [&] {
            std::string shown;
            append_utf8(shown, cp);
            return Violation{at, fmt::format("unexpected character '{}' (U+{:04X})", shown, static_cast<uint32_t>(cp))};
        };
        switch (in) {
        case In::Nothing:
            if (whitespace_test_undefined(cp)) return found();
            if (ch == '#') in = In::Comment;
            else if (ch == '"' || ch == '\'') {
                const size_t n = quotes_at(at, ch);
                const bool multi = n >= 3;
                in = ch == '"' ? (multi ? In::MultiBasic : In::Basic) : (multi ? In::MultiLiteral : In::Literal);
                if (multi) i = at + 3;
                else if (n == 2) {
                    i = at + 2;  // an empty string
                    in = In::Nothing;
                }
            }
            break;
        case In::Comment:
            if (ch == '\n') in = In::Nothing;
            break;
        case In::Basic:
            if (after_backslash) after_backslash = false;
            else if (ch == '\\') after_backslash = true;
            else if (ch == '"' || ch == '\n') in = In::Nothing;
            break;
        case In::Literal:
            if (ch == '\'' || ch == '\n') in = In::Nothing;
            break;
        case In::MultiBasic:
            if (after_backslash) {
                if (whitespace_test_undefined(cp)) return found();
                after_backslash = false;
                skipping = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
            } else if (skipping && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) {
            } else {
                if (skipping && whitespace_test_undefined(cp)) return found();
                skipping = false;
                if (ch == '\\') after_backslash = true;
                else if (ch == '"' && quotes_at(at, '"') >= 3) {
                    i = at + quotes_at(at, '"');  // up to two quotes before the delimiter belong to the text
                    in = In::Nothing;
                }
            }
            break;
        case In::MultiLiteral:
            if (ch == '\'' && quotes_at(at, '\'') >= 3) {
                i = at + quotes_at(at, '\'');
                in = In::Nothing;
            }
            break;
        }
    }
    return std::nullopt;
}

// ---- conversion of the library's tree ----

class Converter {
public:
    Converter(std::string_view text, SourceMap& map) : text_(text), map_(map) {}

    Span region(const toml::source_region& r) {
        size_t b = map_.offset(r.begin.line, r.begin.column);
        size_t e = map_.offset(r.end.line, r.end.column);
        return {b, std::max(b, e)};
    }

    // The span of a "[a.b]" or "[[a.b]]" header starting at `b`.
    Span header(size_t b) {
        size_t p = b + 1;
        bool arr = p < text_.size() && text_[p] == '[';
        if (arr) ++p;
        while (p < text_.size() && text_[p] != '\n') {
            char ch = text_[p];
            if (ch == '"') {
                ++p;
                while (p < text_.size() && text_[p] != '"' && text_[p] != '\n') p += text_[p] == '\\' ? 2 : 1;
                ++p;
                continue;
            }
            if (ch == '\'') {
                ++p;
                while (p < text_.size() && text_[p] != '\'' && text_[p] != '\n') ++p;
                ++p;
                continue;
            }
            if (ch == ']') {
                ++p;
                if (arr && p < text_.size() && text_[p] == ']') ++p;
                break;
            }
            ++p;
        }
        return {b, std::min(p, text_.size())};
    }

    Span table_span(const toml::table& t) {
        Span r = region(t.source());
        if (!t.is_inline() && r.begin < text_.size() && text_[r.begin] == '[') return header(r.begin);
        return r;
    }

    // The first node below the depth bound, if the walk met one (nothing under it was converted).
    const toml::node* too_deep() const { return too_deep_; }

    void convert(const toml::node& n, DocValue& out) {
        if (too_deep_) return;
        if (depth_ >= kMaxConvertDepth) {
            too_deep_ = &n;
            return;
        }
        ++depth_;
        convert_node(n, out);
        --depth_;
    }

    void convert_node(const toml::node& n, DocValue& out) {
        out.span = region(n.source());  // tables and arrays of tables point at their header instead
        switch (n.type()) {
        case toml::node_type::table: {
            const toml::table& t = *n.as_table();
            out.kind = DocValue::Kind::Table;
            out.span = table_span(t);
            fill_table(t, out);
            break;
        }
        case toml::node_type::array: {
            const toml::array& a = *n.as_array();
            out.kind = DocValue::Kind::Array;
            const toml::table* first = a.empty() ? nullptr : a.front().as_table();
            if (first && !first->is_inline()) out.span = table_span(*first);  // an array of tables: its first header
            out.items.resize(a.size());
            for (size_t i = 0; i < a.size(); ++i) convert(a[i], out.items[i]);
            break;
        }
        case toml::node_type::string:
            out.kind = DocValue::Kind::String;
            out.text = n.as_string()->get();
            break;
        case toml::node_type::integer:
            out.kind = DocValue::Kind::Integer;
            out.i = n.as_integer()->get();
            break;
        case toml::node_type::floating_point:
            out.kind = DocValue::Kind::Float;
            out.f = n.as_floating_point()->get();
            break;
        case toml::node_type::boolean:
            out.kind = DocValue::Kind::Boolean;
            out.b = n.as_boolean()->get();
            break;
        default:
            out.kind = DocValue::Kind::DateTime;
            out.text = n.type() == toml::node_type::date ? "date" : n.type() == toml::node_type::time ? "time" : "date-time";
            break;
        }
    }

    void fill_table(const toml::table& t, DocValue& out) {
        // The library keeps keys sorted; the reader wants them in document order.
        std::vector<std::pair<const toml::key*, const toml::node*>> order;
        order.reserve(t.size());
        for (const auto& [k, v] : t) order.emplace_back(&k, &v);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            const toml::source_position& pa = a.first->source().begin;
            const toml::source_position& pb = b.first->source().begin;
            return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
        });
        out.entries.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            out.entries[i].first = std::string(order[i].first->str());
            convert(*order[i].second, out.entries[i].second);
        }
    }

private:
    std::string_view text_;
    SourceMap& map_;
    int depth_ = 0;
    const toml::node* too_deep_ = nullptr;
};

// The library quotes what it saw, line breaks included ("saw 'tru\n'"); the display keeps
// one line for the message, so they are written escaped.
std::string one_line(std::string_view message) {
    std::string out;
    for (char ch : message) {
        if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else out += ch;
    }
    return out;
}

TomlParseError placed_error(std::string_view text, std::string message, size_t line, size_t column) {
    TomlParseError e;
    e.message = std::move(message);
    e.source = std::string(text);
    e.line = line;
    e.column = column;
    e.carets = 1;
    return e;
}

}  // namespace

bool parse_toml_document(std::string_view text, DocValue& root, TomlParseError& error) {
    // A byte order mark is allowed at the very start.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    SourceMap map(text);
    // The library reads only the text before a character it can't test; that character is
    // then the error, unless something earlier is.
    std::optional<Violation> unsafe = unsafe_for_library(text);
    std::optional<Violation> violation = Checker(text).run();
    if (violation && violation->cut && (!unsafe || violation->offset < unsafe->offset)) unsafe = violation;
    toml::parse_result parsed = toml::parse(unsafe ? text.substr(0, unsafe->offset) : text);
    if (unsafe && (!violation || unsafe->offset < violation->offset)) violation = unsafe;
    if (unsafe && parsed) {
        auto [ul, uc] = map.line_col(violation->offset);
        error = placed_error(text, violation->message, ul, uc);
        return false;
    }

    if (!parsed) {
        const toml::parse_error& pe = parsed.error();
        size_t line = pe.source().begin.line;
        size_t column = pe.source().begin.column;
        // An error at or after the cut is only the cut.
        const bool at_cut = unsafe && map.offset(line, column) >= unsafe->offset;
        if (violation && (violation->offset < map.offset(line, column) || at_cut)) {
            auto [vl, vc] = map.line_col(violation->offset);
            error = placed_error(text, violation->message, vl, vc);
        } else {
            if (line == 0) line = 1;
            if (column == 0) column = 1;
            error = placed_error(text, one_line(pe.description()), line, column);
        }
        return false;
    }
    if (violation) {
        auto [vl, vc] = map.line_col(violation->offset);
        error = placed_error(text, violation->message, vl, vc);
        return false;
    }

    Converter conv(text, map);
    root = DocValue{};
    root.kind = DocValue::Kind::Table;
    conv.fill_table(parsed.table(), root);
    if (const toml::node* deep = conv.too_deep()) {
        root = DocValue{};
        const toml::source_position& at = deep->source().begin;
        error = placed_error(text, fmt::format("values nested deeper than {} levels", kMaxConvertDepth),
                             std::max<size_t>(at.line, 1), std::max<size_t>(at.column, 1));
        return false;
    }
    return true;
}

TomlParseError make_parse_error(std::string_view text, ReadError err) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    TomlParseError e;
    e.message = std::move(err.message);
    e.plain = std::move(err.plain);
    e.source = std::string(text);
    if (err.span) {
        SourceMap map(text);
        auto [line, column] = map.line_col(err.span->begin);
        size_t line_end = map.line_end(line - 1);
        size_t end = std::min(err.span->end, line_end);
        e.line = line;
        e.column = column;
        e.carets = std::max<size_t>(end > err.span->begin ? end - err.span->begin : 0, 1);
    } else {
        e.keys = std::move(err.keys);
    }
    return e;
}

std::string TomlParseError::display() const {
    std::string out;
    if (placed()) {
        SourceMap map(source);
        std::string num = std::to_string(line);
        std::string pad(num.size() + 1, ' ');
        out += fmt::format("TOML parse error at line {}, column {}\n", line, column);
        out += pad + "|\n";
        out += num + " | " + std::string(map.line_text(line)) + "\n";
        out += pad + "|" + std::string(column, ' ') + std::string(carets, '^') + "\n";
    }
    out += message + "\n";
    if (!placed() && !keys.empty()) {
        std::string path;
        for (const std::string& k : keys) {
            if (!path.empty()) path += '.';
            path += k;
        }
        out += "in `" + path + "`\n";
    }
    return out;
}

}  // namespace qm
