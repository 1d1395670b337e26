// Listed records (record_fields.hpp) read from a document and written as TOML. A member's
// type says how it is stored: integers by their width, floats, booleans, strings, byte
// arrays, optional values (left out when absent), nested records as tables and lists of
// records as arrays of tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/doc_reader.hpp"
#include "core/record_fields.hpp"
#include "core/toml_writer.hpp"

namespace qm {

// A type with a stored form of its own (not a field list) specialises this:
//   static bool read(DocReader&, const DocValue&, T&);
//   static void write_table(TomlWriter&, const T&, std::string_view path);  // one "[[path]]" element
template <class T>
struct TomlCodec;

template <class T>
concept HasTomlCodec = requires { &TomlCodec<T>::read; };

namespace record_detail {

template <class T>
inline constexpr bool is_byte_array = false;
template <size_t N>
inline constexpr bool is_byte_array<std::array<uint8_t, N>> = true;

// Stored as a table (or an array of tables when in a list).
template <class T>
concept TableValue = ListedRecord<T> || HasTomlCodec<T>;

inline std::string join_path(std::string_view path, std::string_view name) {
    return path.empty() ? std::string(name) : std::string(path) + "." + std::string(name);
}

}  // namespace record_detail

// The record's stored form as the reader describes it: "struct <name>", the field names,
// and the array form's length text. A record with a required field can't stand short in
// its array form.
template <ListedRecord T>
const RecordSpec& record_spec() {
    struct Store {
        std::vector<FieldSpec> fields;
        std::string expected;
        std::string array_text;
        RecordSpec spec;
        Store() {
            bool any_required = false;
            for_each_field<T>([&](const auto& f) {
                fields.push_back({f.name, f.required});
                any_required = any_required || f.required;
            });
            expected = "struct " + std::string(Fields<T>::name);
            if (any_required)
                array_text = expected + " with " + std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements");
            spec = RecordSpec{expected, array_text, fields};
        }
    };
    static const Store store;
    return store.spec;
}

template <class T>
bool read_value(DocReader& r, const DocValue& v, T& out);

// Reads a listed record from a table or its array form, starting from its defaults.
template <ListedRecord T>
bool read_fields(DocReader& r, const DocValue& v, T& out) {
    out = record_defaults<T>();
    return r.read_record(v, record_spec<T>(), [&](size_t index, const DocValue& value) {
        bool ok = false;
        size_t i = 0;
        for_each_field<T>([&](const auto& f) {
            if (i++ == index) ok = read_value(r, value, out.*f.member);
        });
        return ok;
    });
}

template <class T>
bool read_value(DocReader& r, const DocValue& v, T& out) {
    using namespace record_detail;
    if constexpr (std::is_same_v<T, bool>) {
        return r.read_bool(v, out);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return r.read_u8(v, out);
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return r.read_u16(v, out);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return r.read_u32(v, out);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return r.read_u64(v, out);
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return r.read_i16(v, out);
    } else if constexpr (std::is_same_v<T, float>) {
        return r.read_f32(v, out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return r.read_string(v, out);
    } else if constexpr (is_byte_array<T>) {
        return r.read_bytes(v, out);
    } else if constexpr (is_optional<T>) {
        // JSON's null stands for an absent value.
        if (r.json_form() && v.kind == DocValue::Kind::Null) {
            out.reset();
            return true;
        }
        typename T::value_type x{};
        if (!read_value(r, v, x)) return false;
        out = std::move(x);
        return true;
    } else if constexpr (is_vector<T>) {
        return r.read_list(v, out, [&](const DocValue& e, typename T::value_type& x) { return read_value(r, e, x); });
    } else if constexpr (HasTomlCodec<T>) {
        return TomlCodec<T>::read(r, v, out);
    } else {
        static_assert(ListedRecord<T>, "a member type without a stored form");
        return read_fields(r, v, out);
    }
}

namespace record_detail {

// The "key = value" line of a plain value; nothing for a table, an absent optional value or
// a non-empty list of tables (those follow the plain keys).
template <class T>
void write_key(TomlWriter& w, std::string_view name, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        w.key_bool(name, v);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        w.key_uint(name, v);
    } else if constexpr (std::is_integral_v<T>) {
        w.key_int(name, v);
    } else if constexpr (std::is_same_v<T, float>) {
        w.key_float(name, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.key_str(name, v);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        w.key_str_list(name, v);
    } else if constexpr (is_byte_array<T>) {
        w.key_bytes(name, v);
    } else if constexpr (is_optional<T>) {
        if (v) write_key(w, name, *v);
    } else if constexpr (is_vector<T>) {
        static_assert(TableValue<typename T::value_type>, "a list member without a stored form");
        if (v.empty()) w.key(name, "[]");
    } else {
        static_assert(ListedRecord<T>, "a member type without a stored form");
    }
}

}  // namespace record_detail

// Writes a listed record's fields into the table at `path` ("" for the document root): its
// plain keys first, then its tables and arrays of tables in declared order, each under its
// header line.
template <ListedRecord T>
void write_fields(TomlWriter& w, const T& rec, std::string_view path) {
    using namespace record_detail;
    for_each_field<T>([&](const auto& f) { write_key(w, f.name, rec.*f.member); });
    for_each_field<T>([&](const auto& f) {
        using M = std::remove_cvref_t<decltype(rec.*f.member)>;
        const M& v = rec.*f.member;
        if constexpr (ListedRecord<M>) {
            const std::string sub = join_path(path, f.name);
            w.header("[" + sub + "]");
            write_fields(w, v, sub);
        } else if constexpr (is_vector<M>) {
            if constexpr (TableValue<typename M::value_type>) {
                const std::string sub = join_path(path, f.name);
                for (const auto& e : v) {
                    if constexpr (HasTomlCodec<typename M::value_type>) {
                        TomlCodec<typename M::value_type>::write_table(w, e, sub);
                    } else {
                        w.header("[[" + sub + "]]");
                        write_fields(w, e, sub);
                    }
                }
            }
        }
    });
}

}  // namespace qm
