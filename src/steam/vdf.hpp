// KeyValues text, the format of Steam's .vdf files and the game's .vcfg files: a tree
// of ordered key/value entries. Duplicate keys stay; lookups take the first entry whose
// key equals the wanted one ignoring ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace qm {

// How quoted texts are spelled. Steam's files escape (\" \\ \n \t); the game reads its own
// .vcfg files with no escapes at all, and writes the backslash key as a bare "\".
enum class VdfForm : uint8_t { Steam, Game };

struct VdfEntry;
struct VdfObject;
class VdfParse;

// A key or a text value. A parse leaves texts pointing into the bytes it read (or into its
// own copy of a text whose escapes it rewrote), kept alive by the lists of entries of that
// parse (VdfAllocator); every other text, and every copy or move of one, holds its own bytes.
// So a tree is a plain value: nothing taken out of it (a text, an entry, an object or a whole
// list) can outlive what it points into.
class VdfText {
public:
    VdfText() noexcept = default;
    VdfText(std::string_view s) { own(s); }
    VdfText(const std::string& s) : VdfText(std::string_view(s)) {}
    VdfText(const char* s) : VdfText(std::string_view(s)) {}
    VdfText(const VdfText& o) : VdfText(o.view()) {}
    // A text of its own is handed over; one that points into a parse is copied (a failed
    // allocation here ends the program, as it would almost anywhere else).
    VdfText(VdfText&& o) noexcept {
        if (o.owned()) {
            p_ = std::exchange(o.p_, nullptr);
            n_ = std::exchange(o.n_, 0);
        } else {
            own(o.view());
        }
    }
    VdfText& operator=(const VdfText& o) {
        if (this != &o) VdfText(o).swap(*this);
        return *this;
    }
    VdfText& operator=(VdfText&& o) noexcept {
        if (this != &o) VdfText(std::move(o)).swap(*this);
        return *this;
    }
    ~VdfText() {
        if (owned()) delete[] p_;
    }

    std::string_view view() const { return {p_, size()}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return n_ & ~kOwned; }
    bool empty() const { return size() == 0; }

    friend bool operator==(const VdfText& a, const VdfText& b) { return a.view() == b.view(); }
    template <class S>
        requires(std::is_convertible_v<const S&, std::string_view> && !std::is_same_v<S, VdfText>)
    friend bool operator==(const VdfText& a, const S& b) {
        return a.view() == std::string_view(b);
    }

private:
    friend class VdfParse;
    static constexpr size_t kOwned = size_t(1) << (sizeof(size_t) * 8 - 1);

    // Points at bytes a parse keeps; only on an empty text.
    void borrow(std::string_view s) noexcept {
        p_ = s.data();
        n_ = s.size();
    }

    bool owned() const { return (n_ & kOwned) != 0; }
    void own(std::string_view s) {
        if (s.empty()) return;
        char* p = new char[s.size()];
        std::char_traits<char>::copy(p, s.data(), s.size());
        p_ = p;
        n_ = s.size() | kOwned;
    }
    void swap(VdfText& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
    }

    const char* p_ = nullptr;
    size_t n_ = 0;  // the length; the top bit says the bytes are this text's own
};

// The allocator of a list of entries. A parsed list's allocator also holds the bytes its
// texts point into; the allocator moves and swaps along with the list's buffer, so whatever
// list ends up with a parse's entries keeps those bytes alive. A copy of a list owns its texts
// and starts without them.
template <class T>
class VdfAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using propagate_on_container_copy_assignment = std::false_type;
    using is_always_equal = std::false_type;

    VdfAllocator() noexcept = default;
    template <class U>
    VdfAllocator(const VdfAllocator<U>& o) noexcept : keep_(o.keep_) {}

    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    VdfAllocator select_on_container_copy_construction() const noexcept { return {}; }

    // Unequal allocators make a list handed over with another allocator move its entries one
    // by one (each text then takes its own bytes) instead of taking over the buffer.
    template <class U>
    bool operator==(const VdfAllocator<U>& o) const noexcept {
        return keep_ == o.keep_;
    }

private:
    template <class U>
    friend class VdfAllocator;
    friend class VdfParse;
    explicit VdfAllocator(std::shared_ptr<const void> keep) noexcept : keep_(std::move(keep)) {}

    std::shared_ptr<const void> keep_;
};

// Not a std::vector<VdfEntry>: a parse's list cannot be moved into a list that would drop
// the bytes it points into.
using VdfEntries = std::vector<VdfEntry, VdfAllocator<VdfEntry>>;

struct VdfObject {
    VdfEntries entries;

    bool operator==(const VdfObject&) const;
};

// Either text (`Str`) or a nested object (`Object`).
class VdfValue {
public:
    VdfValue() = default;
    VdfValue(VdfText s) : text_(std::move(s)) {}
    VdfValue(VdfObject o);
    VdfValue(const VdfValue& o);
    VdfValue(VdfValue&&) noexcept = default;
    VdfValue& operator=(const VdfValue& o);
    VdfValue& operator=(VdfValue&&) noexcept = default;
    ~VdfValue();

    bool is_object() const { return object_ != nullptr; }
    const VdfText* str() const { return object_ ? nullptr : &text_; }
    VdfText* str() { return object_ ? nullptr : &text_; }
    const VdfObject* object() const { return object_.get(); }
    VdfObject* object() { return object_.get(); }

    bool operator==(const VdfValue&) const;

private:
    friend class VdfParse;
    VdfText text_;
    // Its own block, so that a growing list of entries never moves a nested object.
    std::unique_ptr<VdfObject> object_;
};

struct VdfEntry {
    VdfText key;
    VdfValue value;

    bool operator==(const VdfEntry&) const = default;
};

inline bool VdfObject::operator==(const VdfObject& o) const { return entries == o.entries; }

// Objects nested deeper than this fail the parse: a hostile file must not exhaust the stack
// of the code that walks, copies or frees the tree.
inline constexpr size_t kVdfMaxDepth = 512;

// The whole text to its top-level entries; none when the text is not well formed
// (a missing or stray brace, a key without a value, nesting beyond kVdfMaxDepth) or, in the
// game's form, holds a text that held a double quote, which that form cannot spell: a quoted
// text whose closing quote runs straight into anything but white space, a brace or the end,
// or a text ending in a backslash with more after it on its line (any key but the bare "\"
// the game writes, which its value follows). Those refusals are explained in `refusal`, naming
// the line and what to do; the others have no explanation.
// The tree keeps the text: given as a string it is taken over, given as a view it is copied.
std::optional<VdfObject> parse_vdf(std::string&& text, VdfForm form = VdfForm::Steam, std::string* refusal = nullptr);
std::optional<VdfObject> parse_vdf(std::string_view text, VdfForm form = VdfForm::Steam, std::string* refusal = nullptr);
inline std::optional<VdfObject> parse_vdf(const char* text, VdfForm form = VdfForm::Steam,
                                          std::string* refusal = nullptr) {
    return parse_vdf(std::string_view(text), form, refusal);
}

// The game's layout: tab indentation, two tabs between key and value, line feeds. These
// write Steam's form: backslashes and double quotes escaped.
std::string vdf_to_string(const VdfObject& obj);
void write_vdf(const VdfObject& obj, size_t depth, std::string& out);
// The texts of a tree read in the game's form that vdf_to_game_string would refuse as new ones:
// the game itself puts a carriage return at the end of some bound commands and convars.
struct VdfReadTexts {
    std::set<std::string, std::less<>> keys, values;
};
VdfReadTexts game_texts_as_read(const VdfObject& read);

// The characters no text in the game's form can hold, which a field whose text is saved so
// refuses where they are typed: a double quote ends the text, a line break its line, a NUL
// the file. Anything else, a backslash at the end of a value included, is written as it is.
std::u32string_view game_text_refused_chars();

// The same layout in the game's form: every text as it stands, each value's line ending right
// after it. A key or value holding a refused character above, or a key ending in a backslash
// (but the key "\"), cannot be written so, unless `read` holds it as the same kind of text:
// what came from the file goes back as it came. The first other one fails the whole text,
// naming its key.
Result<std::string> vdf_to_game_string(const VdfObject& obj, const VdfReadTexts& read = {});

const VdfValue* get(const VdfObject& obj, std::string_view key);
const VdfObject* get_object(const VdfObject& obj, std::string_view key);
const VdfText* get_str(const VdfObject& obj, std::string_view key);

// The object of the first entry with the key; text held there is replaced by an empty
// object, and a missing entry is appended.
VdfObject& get_or_create_object(VdfObject& obj, std::string_view key);
// Sets the first entry with the key to the text (whatever it held), else appends one.
void set_str(VdfObject& obj, std::string_view key, std::string text);

}  // namespace qm
