#include "vdf.hpp"

#include <cstring>

#include "core/text.hpp"

namespace qm {
namespace {

enum class Tok { End, Open, Close, Text };

bool ascii_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// Reads tokens on demand. The tokenizer never fails; the tree builder decides what is
// well formed. Whitespace is the Unicode White_Space set, decoded only for non-ASCII bytes.
class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}

    Tok next(std::string& text) {
        const size_t n = s_.size();
        while (i_ < n) {
            auto b = static_cast<unsigned char>(s_[i_]);
            if (ascii_space(b)) {
                ++i_;
                continue;
            }
            switch (b) {
                case '{': ++i_; return Tok::Open;
                case '}': ++i_; return Tok::Close;
                case '"': ++i_; quoted(text); return Tok::Text;
                case '/':
                    if (i_ + 1 < n && s_[i_ + 1] == '/') {
                        const void* nl = std::memchr(s_.data() + i_, '\n', n - i_);
                        i_ = nl ? static_cast<size_t>(static_cast<const char*>(nl) - s_.data()) + 1 : n;
                        continue;
                    }
                    break;
                default:
                    if (b >= 0x80) {
                        size_t j = i_;
                        if (is_white_space(next_code_point(s_, j))) {
                            i_ = j;
                            continue;
                        }
                    }
            }
            bare(text);
            return Tok::Text;
        }
        return Tok::End;
    }

private:
    // From just after the opening quote; consumes the closing quote when there is one.
    void quoted(std::string& text) {
        const size_t n = s_.size();
        size_t start = i_;
        size_t j = i_;
        while (j < n && s_[j] != '"' && s_[j] != '\\') ++j;
        if (j == n || s_[j] == '"') {
            // The common case: no escapes, one copy.
            text.assign(s_.data() + start, j - start);
            i_ = j < n ? j + 1 : n;
            return;
        }
        text.assign(s_.data() + start, j - start);
        while (j < n) {
            char c = s_[j];
            if (c == '"') {
                i_ = j + 1;
                return;
            }
            if (c != '\\') {
                size_t k = j;
                while (k < n && s_[k] != '"' && s_[k] != '\\') ++k;
                text.append(s_.data() + j, k - j);
                j = k;
                continue;
            }
            if (j + 1 == n) {
                text += '\\';
                j = n;
                break;
            }
            char e = s_[j + 1];
            switch (e) {
                case '"': text += '"'; break;
                case '\\': text += '\\'; break;
                case 'n': text += '\n'; break;
                case 't': text += '\t'; break;
                default: text += '\\'; text += e; break;
            }
            j += 2;
        }
        i_ = n;  // unterminated: the word so far is the token
    }

    // Runs up to whitespace, a quote, a brace or the end; "/" and backslash are ordinary here.
    void bare(std::string& text) {
        const size_t n = s_.size();
        size_t start = i_;
        size_t j = i_;
        while (j < n) {
            auto b = static_cast<unsigned char>(s_[j]);
            if (b < 0x80) {
                if (ascii_space(b) || b == '"' || b == '{' || b == '}') break;
                ++j;
                continue;
            }
            size_t k = j;
            if (is_white_space(next_code_point(s_, k))) break;
            j = k;
        }
        text.assign(s_.data() + start, j - start);
        i_ = j;
    }

    std::string_view s_;
    size_t i_ = 0;
};

void append_escaped(std::string& out, std::string_view s) {
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' || c == '"') {
            out.append(s.data() + start, i - start);
            out += '\\';
            out += c;
            start = i + 1;
        }
    }
    out.append(s.data() + start, s.size() - start);
}

VdfEntry* find_entry(VdfObject& obj, std::string_view key) {
    for (VdfEntry& e : obj.entries)
        if (ascii_iequals(e.key, key)) return &e;
    return nullptr;
}

}  // namespace

std::optional<VdfObject> parse_vdf(std::string_view text) {
    Lexer lex(text);
    // Objects being built, the top level first, and the key of each nested one.
    std::vector<VdfObject> open;
    std::vector<std::string> open_keys;
    open.emplace_back();
    std::string key, value;
    for (;;) {
        switch (lex.next(key)) {
            case Tok::End:
                if (open.size() != 1) return std::nullopt;
                return std::move(open.front());
            case Tok::Open:
                return std::nullopt;
            case Tok::Close: {
                if (open.size() == 1) return std::nullopt;
                VdfObject done = std::move(open.back());
                open.pop_back();
                open.back().entries.push_back(VdfEntry{std::move(open_keys.back()), VdfValue(std::move(done))});
                open_keys.pop_back();
                break;
            }
            case Tok::Text:
                switch (lex.next(value)) {
                    case Tok::End:
                    case Tok::Close:
                        return std::nullopt;
                    case Tok::Open:
                        if (open.size() > kVdfMaxDepth) return std::nullopt;
                        open_keys.push_back(std::move(key));
                        open.emplace_back();
                        break;
                    case Tok::Text:
                        open.back().entries.push_back(VdfEntry{std::move(key), VdfValue(std::move(value))});
                        break;
                }
                break;
        }
    }
}

void write_vdf(const VdfObject& obj, size_t depth, std::string& out) {
    for (const VdfEntry& e : obj.entries) {
        out.append(depth, '\t');
        out += '"';
        append_escaped(out, e.key);
        if (const std::string* s = e.value.str()) {
            out += "\"\t\t\"";
            append_escaped(out, *s);
            out += "\"\n";
        } else {
            out += "\"\n";
            out.append(depth, '\t');
            out += "{\n";
            write_vdf(*e.value.object(), depth + 1, out);
            out.append(depth, '\t');
            out += "}\n";
        }
    }
}

std::string vdf_to_string(const VdfObject& obj) {
    std::string out;
    write_vdf(obj, 0, out);
    return out;
}

const VdfValue* get(const VdfObject& obj, std::string_view key) {
    for (const VdfEntry& e : obj.entries)
        if (ascii_iequals(e.key, key)) return &e.value;
    return nullptr;
}

const VdfObject* get_object(const VdfObject& obj, std::string_view key) {
    const VdfValue* v = get(obj, key);
    return v ? v->object() : nullptr;
}

const std::string* get_str(const VdfObject& obj, std::string_view key) {
    const VdfValue* v = get(obj, key);
    return v ? v->str() : nullptr;
}

VdfObject& get_or_create_object(VdfObject& obj, std::string_view key) {
    if (VdfEntry* e = find_entry(obj, key)) {
        if (!e->value.is_object()) e->value = VdfValue(VdfObject{});
        return *e->value.object();
    }
    obj.entries.push_back(VdfEntry{std::string(key), VdfValue(VdfObject{})});
    return *obj.entries.back().value.object();
}

void set_str(VdfObject& obj, std::string_view key, std::string text) {
    if (VdfEntry* e = find_entry(obj, key)) {
        e->value = VdfValue(std::move(text));
        return;
    }
    obj.entries.push_back(VdfEntry{std::string(key), VdfValue(std::move(text))});
}

}  // namespace qm
