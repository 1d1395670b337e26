#include "vdf.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/text.hpp"

namespace qm {
namespace {

// A double quote ends a text of the game's form, a line break its line, a NUL the file.
constexpr std::u32string_view kGameTextRefused{U"\"\n\r\0", 4};

// Bad: a text the game's form refuses (see Lexer::quoted).
enum class Tok { End, Open, Close, Text, Bad };

bool ascii_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// Whether a word may stop before s[i]: white space, a brace or the end.
bool word_boundary(std::string_view s, size_t i) {
    if (i >= s.size()) return true;
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return ascii_space(b) || b == '{' || b == '}';
    return is_white_space(next_code_point(s, i));
}

// A text for an error message: at most `max` characters, line breaks, tabs and other control
// characters written as escapes so that the message stays on one line.
std::string shown(std::string_view s, size_t max) {
    std::string out;
    size_t i = 0;
    for (size_t n = 0; i < s.size() && n < max; ++n) {
        char32_t c = next_code_point(s, i);
        switch (c) {
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
                else
                    append_utf8(out, c);
        }
    }
    if (i < s.size()) out += "...";
    return out;
}

// Where the texts whose escapes were rewritten live: blocks that never move.
class Arena {
public:
    char* take(size_t n) {
        if (left_ < n) {
            size_t size = std::max<size_t>(n, kBlock);
            blocks_.push_back(std::make_unique<char[]>(size));
            next_ = blocks_.back().get();
            left_ = size;
        }
        char* p = next_;
        next_ += n;
        left_ -= n;
        return p;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    size_t left_ = 0;
};

// Reads tokens on demand. The tokenizer never fails; the tree builder decides what is
// well formed. Whitespace is the Unicode White_Space set, decoded only for non-ASCII bytes.
// A text is a view of the input where no escape needs rewriting, else of its rewritten copy
// in the arena; without an arena only the tokens' kinds are wanted. In the game's form a
// backslash is an ordinary character and a quoted word simply runs to the next quote.
class Lexer {
public:
    Lexer(std::string_view text, VdfForm form, Arena* arena) : s_(text), escapes_(form == VdfForm::Steam), arena_(arena) {}

    // Why the last token was Bad.
    const std::string& refusal() const { return refusal_; }

    // In the game's form, false for a text (a view of the input) ending in a backslash that
    // more follows on its line, and for a key ending in one but the bare "\" the game writes,
    // with the reason in refusal(). A quote written with an escape (`say \" gl hf \"`) ends
    // its text so, its quote having ended it, and the rest of the line then reads as further
    // keys and values. A value ending in a backslash with nothing after it on its line is what
    // the game reads too (`echo C:\dir\`): no bind line holds a second bind.
    bool ends_well(std::string_view text, bool key) {
        if (escapes_ || !text.ends_with('\\') || (key && text == "\\")) return true;
        if (!key && rest_of_line_blank()) return true;
        const size_t line = line_at(static_cast<size_t>(text.data() - s_.data()));
        refusal_ = fmt::format("line {}: the {} \"{}\" ends in a backslash{}, as a double quote written \\\" leaves "
                               "it; {}",
                               line, key ? "key" : "value", shown(text, 40), key ? "" : " with more after it on the line",
                               quote_advice(line));
        return false;
    }

    Tok next(std::string_view& text) {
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
                case '"': ++i_; return quoted(text) ? Tok::Text : Tok::Bad;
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
    // From just after the opening quote; consumes the closing quote when there is one. In the
    // game's form a quote inside a text ends it, so a closing quote run straight into anything
    // but white space, a brace or the end means a text that held a quote (the game writes
    // `say "gg"` so into some files): read on, it would turn into other keys and values, and a
    // save would write those. Such a text is refused, naming its line.
    bool quoted(std::string_view& text) {
        const size_t n = s_.size();
        const size_t start = i_;
        size_t j = i_;
        if (escapes_) {
            while (j < n && s_[j] != '"' && s_[j] != '\\') ++j;
        } else {
            const void* q = std::memchr(s_.data() + i_, '"', n - i_);
            j = q ? static_cast<size_t>(static_cast<const char*>(q) - s_.data()) : n;
            if (j < n && !word_boundary(s_, j + 1)) {
                size_t end = j + 1;
                next_code_point(s_, end);
                while (!word_boundary(s_, end) && s_[end] != '"') ++end;
                const size_t line = line_at(j);
                refusal_ = fmt::format("line {}: the text \"{}\" ends at a double quote followed straight by {}; {}", line,
                                       shown(s_.substr(start, j - start), 40), shown(s_.substr(j + 1, end - j - 1), 20),
                                       quote_advice(line));
                return false;
            }
        }
        if (j == n || s_[j] == '"') {
            // The common case: no escapes, the input's own bytes.
            text = s_.substr(start, j - start);
            i_ = j < n ? j + 1 : n;
            return true;
        }
        // Where the word ends, and the rewritten word in the arena (never longer than the input).
        size_t end = j;
        while (end < n && s_[end] != '"') end += s_[end] == '\\' ? 2 : 1;
        end = std::min(end, n);
        i_ = end < n ? end + 1 : n;  // unterminated: the word so far is the token
        if (!arena_) return true;
        char* out = arena_->take(end - start);
        size_t o = j - start;
        std::memcpy(out, s_.data() + start, o);
        while (j < end) {
            char c = s_[j];
            if (c != '\\') {
                out[o++] = c;
                ++j;
                continue;
            }
            if (j + 1 == n) {
                out[o++] = '\\';
                break;
            }
            char e = s_[j + 1];
            switch (e) {
                case '"': out[o++] = '"'; break;
                case '\\': out[o++] = '\\'; break;
                case 'n': out[o++] = '\n'; break;
                case 't': out[o++] = '\t'; break;
                default: out[o++] = '\\'; out[o++] = e; break;
            }
            j += 2;
        }
        text = std::string_view(out, o);
        return true;
    }

    // Runs up to whitespace, a quote, a brace or the end; "/" and backslash are ordinary here.
    void bare(std::string_view& text) {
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
        text = s_.substr(start, j - start);
        i_ = j;
    }

    // Whether only blanks follow the last token up to the end of its line (or of the text).
    bool rest_of_line_blank() const {
        for (size_t j = i_; j < s_.size() && s_[j] != '\n'; ++j)
            if (s_[j] != ' ' && s_[j] != '\t' && s_[j] != '\r') return false;
        return true;
    }

    // What a refused line means and what to do about it.
    static std::string quote_advice(size_t line) {
        return fmt::format("the game ends a text at every double quote, so it reads that line as other keys and "
                           "values. Take the double quotes out of line {} (or delete the line) in a text editor, "
                           "then load the file again",
                           line);
    }

    size_t line_at(size_t i) const { return static_cast<size_t>(std::count(s_.begin(), s_.begin() + static_cast<std::ptrdiff_t>(i), '\n')) + 1; }

    std::string_view s_;
    bool escapes_;
    Arena* arena_;
    size_t i_ = 0;
    std::string refusal_;
};

// False, with the lexer's reason for its Bad token in `refusal` (when wanted).
bool refuse(const Lexer& lex, std::string* refusal) {
    if (refusal) *refusal = lex.refusal();
    return false;
}

// The bytes a parse keeps: the input and the rewritten texts.
struct ParsedBytes {
    std::string text;
    Arena arena;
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

// Two passes over the text: the first checks its shape and counts each object's entries,
// the second builds the tree with every list made at its final size, so that no entry is
// ever moved and no text copied.
class VdfParse {
public:
    static std::optional<VdfObject> run(std::shared_ptr<ParsedBytes> bytes, VdfForm form, std::string* refusal) {
        std::vector<size_t> counts;
        if (!count(bytes->text, form, counts, refusal)) return std::nullopt;
        return build(std::move(bytes), form, counts);
    }

private:
    // Entries per object in the order the objects open, the top level first; false when the
    // text is not well formed, with the reason in `refusal` where there is one.
    static bool count(std::string_view text, VdfForm form, std::vector<size_t>& counts, std::string* refusal) {
        Lexer lex(text, form, nullptr);
        std::vector<size_t> open{0};
        counts.push_back(0);
        std::string_view word;
        for (;;) {
            switch (lex.next(word)) {
                case Tok::End: return open.size() == 1;
                case Tok::Bad: return refuse(lex, refusal);
                case Tok::Open: return false;
                case Tok::Close:
                    if (open.size() == 1) return false;
                    open.pop_back();
                    break;
                case Tok::Text:
                    if (!lex.ends_well(word, true)) return refuse(lex, refusal);
                    switch (lex.next(word)) {
                        case Tok::Bad: return refuse(lex, refusal);
                        case Tok::End:
                        case Tok::Close: return false;
                        case Tok::Open:
                            if (open.size() > kVdfMaxDepth) return false;
                            ++counts[open.back()];
                            open.push_back(counts.size());
                            counts.push_back(0);
                            break;
                        case Tok::Text:
                            if (!lex.ends_well(word, false)) return refuse(lex, refusal);
                            ++counts[open.back()];
                            break;
                    }
                    break;
            }
        }
    }

    static VdfObject build(std::shared_ptr<ParsedBytes> bytes, VdfForm form, const std::vector<size_t>& counts) {
        // Every list of the parse holds the bytes through its allocator.
        const VdfAllocator<VdfEntry> keep(bytes);
        Lexer lex(bytes->text, form, &bytes->arena);
        VdfObject root{VdfEntries(keep)};
        root.entries.reserve(counts[0]);
        size_t next_object = 1;
        std::vector<VdfObject*> open{&root};
        std::string_view key, value;
        // The shape was checked: every key has its value and every brace its partner.
        for (;;) {
            switch (lex.next(key)) {
                case Tok::End: return root;
                case Tok::Open:
                case Tok::Bad: return root;  // not reached
                case Tok::Close: open.pop_back(); break;
                case Tok::Text: {
                    VdfEntry& e = open.back()->entries.emplace_back();
                    e.key.borrow(key);
                    if (lex.next(value) == Tok::Text) {
                        e.value.text_.borrow(value);
                        break;
                    }
                    e.value.object_ = std::make_unique<VdfObject>(VdfObject{VdfEntries(keep)});
                    VdfObject* child = e.value.object_.get();
                    child->entries.reserve(counts[next_object++]);
                    open.push_back(child);
                    break;
                }
            }
        }
    }
};

std::optional<VdfObject> parse_vdf(std::string&& text, VdfForm form, std::string* refusal) {
    auto bytes = std::make_shared<ParsedBytes>();
    bytes->text = std::move(text);
    return VdfParse::run(std::move(bytes), form, refusal);
}

std::optional<VdfObject> parse_vdf(std::string_view text, VdfForm form, std::string* refusal) {
    return parse_vdf(std::string(text), form, refusal);
}

VdfValue::VdfValue(VdfObject o) : object_(std::make_unique<VdfObject>(std::move(o))) {}
VdfValue::VdfValue(const VdfValue& o)
    : text_(o.text_), object_(o.object_ ? std::make_unique<VdfObject>(*o.object_) : nullptr) {}
VdfValue& VdfValue::operator=(const VdfValue& o) {
    if (this != &o) *this = VdfValue(o);
    return *this;
}
VdfValue::~VdfValue() = default;

bool VdfValue::operator==(const VdfValue& o) const {
    if (is_object() != o.is_object()) return false;
    return object_ ? *object_ == *o.object_ : text_ == o.text_.view();
}

void write_vdf(const VdfObject& obj, size_t depth, std::string& out) {
    for (const VdfEntry& e : obj.entries) {
        out.append(depth, '\t');
        out += '"';
        append_escaped(out, e.key);
        if (const VdfText* s = e.value.str()) {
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

namespace {

// What the game's form has no way to spell inside quotes, or nothing. A key ending in a
// backslash (but the key "\") is what the reader refuses as an escaped quote: its value
// follows on its line. A value may end in one, its line ending right after it.
const char* unwritable_in_game_form(std::string_view s, bool key) {
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (kGameTextRefused.find(b) == std::u32string_view::npos) continue;
        return b == '"' ? "a double quote" : b == '\0' ? "a NUL character" : "a line break";
    }
    if (key && s.ends_with('\\') && s != "\\") return "a backslash at its end";
    return nullptr;
}

void collect_unwritable(const VdfObject& obj, VdfReadTexts& out) {
    for (const VdfEntry& e : obj.entries) {
        if (unwritable_in_game_form(e.key, true)) out.keys.insert(e.key.str());
        if (const VdfText* s = e.value.str()) {
            if (unwritable_in_game_form(*s, false)) out.values.insert(s->str());
        } else {
            collect_unwritable(*e.value.object(), out);
        }
    }
}

// A text that was read as it stands goes back so; anything else the form cannot spell fails.
const char* refused(std::string_view s, bool key, const VdfReadTexts& read) {
    const char* what = unwritable_in_game_form(s, key);
    if (!what) return nullptr;
    const auto& kept = key ? read.keys : read.values;
    return kept.find(s) != kept.end() ? nullptr : what;
}

Status write_game_vdf(const VdfObject& obj, size_t depth, const VdfReadTexts& read, std::string& out) {
    for (const VdfEntry& e : obj.entries) {
        if (const char* what = refused(e.key, true, read))
            return Error(fmt::format("the key \"{}\" holds {}, which the game's files cannot hold", shown(e.key, 60), what));
        out.append(depth, '\t');
        out += '"';
        out += e.key.view();
        if (const VdfText* s = e.value.str()) {
            if (const char* what = refused(*s, false, read))
                return Error(fmt::format("the value of \"{}\" holds {}, which the game's files cannot hold",
                                         shown(e.key, 60), what));
            out += "\"\t\t\"";
            out += s->view();
            out += "\"\n";
        } else {
            out += "\"\n";
            out.append(depth, '\t');
            out += "{\n";
            QM_TRY_VOID(write_game_vdf(*e.value.object(), depth + 1, read, out));
            out.append(depth, '\t');
            out += "}\n";
        }
    }
    return {};
}

}  // namespace

std::u32string_view game_text_refused_chars() { return kGameTextRefused; }

VdfReadTexts game_texts_as_read(const VdfObject& read) {
    VdfReadTexts out;
    collect_unwritable(read, out);
    return out;
}

Result<std::string> vdf_to_game_string(const VdfObject& obj, const VdfReadTexts& read) {
    std::string out;
    QM_TRY_VOID(write_game_vdf(obj, 0, read, out));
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

const VdfText* get_str(const VdfObject& obj, std::string_view key) {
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
