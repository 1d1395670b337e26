// A parsed document (TOML or JSON) as one tree of values with source spans, and the rules
// by which records are read from it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm {

// Byte offsets into the document text, end exclusive.
struct Span {
    size_t begin = 0;
    size_t end = 0;
};

struct DocEntry;

// One value of a parsed document. Table entries keep document order.
struct DocValue {
    enum class Kind : uint8_t { String, Integer, Float, Boolean, Array, Table, DateTime, Null };
    Kind kind = Kind::Null;
    bool b = false;
    bool big_unsigned = false;  // an integer above INT64_MAX (JSON only), held in `u`
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string text;  // String; DateTime: its kind, "date", "time" or "date-time"
    std::vector<DocValue> items;
    std::vector<DocEntry> entries;
    std::optional<Span> span;  // none where the value can't be placed (the root, JSON)
};

struct DocEntry {
    std::string first;  // the key
    DocValue second;
};

struct ReadError {
    std::string message;
    std::optional<Span> span;       // the innermost placed value the error passed through
    std::vector<std::string> keys;  // the keys leading to the value, outermost first
    // The message in a user's words where the reader's names a type ("expected u8"): what
    // the key takes instead. Empty when the message is plain already.
    std::string plain;
};

// One field of a record, in declared order.
struct FieldSpec {
    std::string_view name;
    bool required = false;
};

struct RecordSpec {
    std::string_view expected;    // "struct Config"
    std::string_view array_text;  // "struct GameDef with 5 elements"; empty when every field has a default
    std::span<const FieldSpec> fields;

    // The declared position of the field named `key` (exact comparison); none for a key to skip.
    constexpr std::optional<size_t> field_index(std::string_view key) const {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == key) return i;
        return std::nullopt;
    }
};

// "integer `5`", "string \"a\"", "sequence", "map" ...
std::string describe_value(const DocValue& v);
// The value as a user wrote it: "300", "\"abc\"", "true", "a list", "a table" ...
std::string plain_value(const DocValue& v);

// Reads records by the settings file's rules. The first failure is kept in `error`.
class DocReader {
public:
    explicit DocReader(bool json_form = false) : json_(json_form) {}

    bool json_form() const { return json_; }
    ReadError error;

    bool fail(std::string message);
    bool invalid_type(const DocValue& v, std::string_view expected);
    bool invalid_length(size_t n, std::string_view expected);
    bool missing_field(std::string_view name);

    bool read_string(const DocValue& v, std::string& out);
    bool read_bool(const DocValue& v, bool& out);
    bool read_u8(const DocValue& v, uint8_t& out) { return read_int(v, out, "u8"); }
    bool read_u16(const DocValue& v, uint16_t& out) { return read_int(v, out, "u16"); }
    bool read_u32(const DocValue& v, uint32_t& out) { return read_int(v, out, "u32"); }
    bool read_u64(const DocValue& v, uint64_t& out) { return read_int(v, out, "u64"); }
    bool read_i16(const DocValue& v, int16_t& out) { return read_int(v, out, "i16"); }
    bool read_f32(const DocValue& v, float& out);

    template <size_t N>
    bool read_bytes(const DocValue& v, std::array<uint8_t, N>& out) {
        static constexpr std::string_view kExpected = N == 3 ? "an array of length 3" : "an array of length 4";
        if (v.kind != DocValue::Kind::Array) return invalid_type(v, kExpected);
        for (size_t i = 0; i < N; ++i) {
            if (i >= v.items.size()) return invalid_length(i, kExpected);
            if (!element(v.items[i], read_u8(v.items[i], out[i]))) return false;
        }
        return true;
    }

    // A list of records or values: an array whose elements are read in order.
    template <class T, class F>
    bool read_list(const DocValue& v, std::vector<T>& out, F&& read_elem) {
        if (v.kind != DocValue::Kind::Array) return invalid_type(v, "a sequence");
        std::vector<T> list;
        list.reserve(v.items.size());
        for (const DocValue& item : v.items) {
            T elem{};
            if (!element(item, read_elem(item, elem))) return false;
            list.push_back(std::move(elem));
        }
        out = std::move(list);
        return true;
    }

    // A record from a table (keys matched exactly, unknown keys skipped, required keys
    // checked after the last key) or from an array of its fields in declared order.
    // `on_field(index, value)` reads one field into the caller's record, which holds the
    // defaults beforehand.
    template <class F>
    bool read_record(const DocValue& v, const RecordSpec& spec, F&& on_field) {
        if (v.kind == DocValue::Kind::Table) {
            uint64_t seen = 0;
            for (const auto& [key, value] : v.entries) {
                std::optional<size_t> idx = spec.field_index(key);
                if (!idx) continue;
                seen |= uint64_t{1} << *idx;
                if (!entry(key, value, on_field(*idx, value))) return false;
            }
            for (size_t i = 0; i < spec.fields.size(); ++i)
                if (spec.fields[i].required && !(seen & (uint64_t{1} << i))) return missing_field(spec.fields[i].name);
            return true;
        }
        if (v.kind == DocValue::Kind::Array) {
            size_t n = v.items.size();
            for (size_t i = 0; i < spec.fields.size(); ++i) {
                if (i >= n) {
                    if (!spec.array_text.empty()) return invalid_length(n, spec.array_text);
                    break;
                }
                if (!element(v.items[i], on_field(i, v.items[i]))) return false;
            }
            if (json_ && n > spec.fields.size()) return invalid_length(n, "fewer elements in array");
            return true;
        }
        return invalid_type(v, spec.expected);
    }

    // Bookkeeping of a failed read inside a table entry or an array element: the innermost
    // placed value gives the error its place, keys build the path.
    bool entry(std::string_view key, const DocValue& value, bool ok) {
        if (ok) return true;
        if (!error.span) error.span = value.span;
        error.keys.insert(error.keys.begin(), std::string(key));
        return false;
    }
    bool element(const DocValue& value, bool ok) {
        if (!ok && !error.span) error.span = value.span;
        return ok;
    }

private:
    template <class T>
    bool read_int(const DocValue& v, T& out, std::string_view expected) {
        const std::string_view range = whole_number_range<T>();
        if (v.kind != DocValue::Kind::Integer) return said_plainly(invalid_type(v, expected), v, range);
        if (v.big_unsigned) {
            if (std::numeric_limits<T>::max() < v.u) return said_plainly(invalid_value(v, expected), v, range);
            out = static_cast<T>(v.u);
            return true;
        }
        if constexpr (std::is_signed_v<T>) {
            if (v.i < std::numeric_limits<T>::min() || v.i > std::numeric_limits<T>::max())
                return said_plainly(invalid_value(v, expected), v, range);
        } else {
            if (v.i < 0 || static_cast<uint64_t>(v.i) > std::numeric_limits<T>::max())
                return said_plainly(invalid_value(v, expected), v, range);
        }
        out = static_cast<T>(v.i);
        return true;
    }
    // "a whole number from 0 to 255" and the like, for the integer type T.
    template <class T>
    static std::string_view whole_number_range() {
        static const std::string text = whole_number_text(static_cast<int64_t>(std::numeric_limits<T>::min()),
                                                          static_cast<uint64_t>(std::numeric_limits<T>::max()));
        return text;
    }
    static std::string whole_number_text(int64_t min, uint64_t max);
    // Gives the failure `ok` (false) its plain words: "{value} is not allowed here: it takes {takes}".
    bool said_plainly(bool ok, const DocValue& v, std::string_view takes);
    bool invalid_value(const DocValue& v, std::string_view expected);

    bool json_;
};

}  // namespace qm
