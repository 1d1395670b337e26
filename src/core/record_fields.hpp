// A record's fields, listed once. Reading, writing and comparing a record all walk its
// list, so a field added to the record and its list is read, written and compared alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace qm {

// One field: its stored name, the member it stands for, and whether the stored form must hold it.
template <class Rec, class M>
struct Field {
    std::string_view name;
    M Rec::*member;
    bool required;
};

template <class Rec, class M>
constexpr Field<Rec, M> field(std::string_view name, M Rec::*member) {
    return {name, member, false};
}
template <class Rec, class M>
constexpr Field<Rec, M> required(std::string_view name, M Rec::*member) {
    return {name, member, true};
}

// Specialised once per record, beside it:
//   template <> struct Fields<VibranceRule> {
//       static constexpr std::string_view name = "VibranceRule";
//       static constexpr std::tuple list{required("exe", &VibranceRule::exe), ...};  // declared order
//       static VibranceRule defaults();  // optional: where a read starts; VibranceRule{} without it
//   };
template <class T>
struct Fields;

template <class T>
concept ListedRecord = requires { Fields<T>::list; };

template <ListedRecord T>
T record_defaults() {
    if constexpr (requires { Fields<T>::defaults(); })
        return Fields<T>::defaults();
    else
        return T{};
}

namespace record_detail {

// A listed record is a plain aggregate (no base, no constructor): the most initialisers of
// this any-type it takes in braces is its member count, which the list must match.
struct AnyMember {
    template <class T>
    operator T&() const&& noexcept;
};

template <class T, class... Given>
constexpr size_t member_count() {
    if constexpr (requires { T{Given{}..., AnyMember{}}; })
        return member_count<T, Given..., AnyMember>();
    else
        return sizeof...(Given);
}

template <class A, class B>
constexpr bool same_member(const A& a, const B& b) {
    if constexpr (std::is_same_v<decltype(a.member), decltype(b.member)>)
        return a.member == b.member;
    else
        return false;
}

// Pairs of list entries naming the same member; each entry pairs with itself once.
template <class T>
constexpr size_t member_pairs() {
    size_t pairs = 0;
    auto count = [&](const auto& one) {
        std::apply([&](const auto&... each) { pairs += (size_t{0} + ... + size_t{same_member(one, each)}); },
                   Fields<T>::list);
    };
    std::apply([&](const auto&... each) { (count(each), ...); }, Fields<T>::list);
    return pairs;
}

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

}  // namespace record_detail

// Calls f(field) for each field in declared order.
template <ListedRecord T, class F>
constexpr void for_each_field(F&& f) {
    constexpr size_t listed = std::tuple_size_v<std::remove_const_t<decltype(Fields<T>::list)>>;
    static_assert(listed == record_detail::member_count<T>(), "every member of the record is in its field list");
    static_assert(record_detail::member_pairs<T>() == listed, "no member is listed twice");
    static_assert(listed <= 64, "the reader marks the fields it has seen in 64 bits");
    std::apply([&](const auto&... each) { (f(each), ...); }, Fields<T>::list);
}

// Equality by the field lists. Floats holding NaN equal NaN here, so that a NaN read from
// a file does not look like a change on every comparison.
template <class T>
bool fields_equal(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a == b || (std::isnan(a) && std::isnan(b));
    } else if constexpr (ListedRecord<T>) {
        bool equal = true;
        for_each_field<T>([&](const auto& f) { equal = equal && fields_equal(a.*f.member, b.*f.member); });
        return equal;
    } else if constexpr (record_detail::is_vector<T>) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!fields_equal(a[i], b[i])) return false;
        return true;
    } else if constexpr (record_detail::is_optional<T>) {
        return a.has_value() == b.has_value() && (!a || fields_equal(*a, *b));
    } else {
        return a == b;
    }
}

// A listed record compares by its list. Argument-dependent lookup finds it for the records of
// this namespace, also where the standard library compares (vectors, optionals, variants);
// a type without a list is not touched.
template <ListedRecord T>
bool operator==(const T& a, const T& b) {
    return fields_equal(a, b);
}

}  // namespace qm
