// Cloud records read from reply JSON, the saved login's JSON, and the full-config payload.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>

#include "core/json_depth.hpp"
#include "core/json_structure.hpp"
#include "core/text.hpp"
#include "online/online.hpp"
#include "core/encoding.hpp"

namespace qm {

using nlohmann::json;

namespace {

// Index i is the wire text of the ConfigKind whose value is i, so parse_config_kind can cast the
// index back: "binds" is index 1, ConfigKind::Binds.
constexpr std::array<std::string_view, 4> kWire = {"crosshair", "binds", "scripts", "snapshot"};
// Same order as kWire; kind_label(ConfigKind::Snapshot) gives "Full config".
constexpr std::array<std::string_view, 4> kLabels = {"Crosshair", "Binds", "Scripts", "Full config"};

// Describes a mismatched value for error texts: numbers and booleans show their value (for example
// integer `-1`), strings and containers only their kind.
std::string type_name(const json& v) {
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    default: return "a value";
    }
}

Error type_error(std::string_view field, const json& v, std::string_view expected) {
    return Error(fmt::format("invalid type for `{}`: {}, expected {}", field, type_name(v), expected));
}

// A signed integer passes only when it is not negative: -1 fails with "integer `-1`".
Result<uint64_t> get_u64(std::string_view field, const json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
    return type_error(field, v, "an unsigned 64-bit integer");
}

// An unsigned value passes only up to INT64_MAX, so 2^63 fails rather than wrapping to a negative
// number.
Result<int64_t> get_i64(std::string_view field, const json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
        return static_cast<int64_t>(v.get<uint64_t>());
    return type_error(field, v, "a signed 64-bit integer");
}

Result<std::string> get_text(std::string_view field, const json& v) {
    if (v.is_string()) return v.get<std::string>();
    return type_error(field, v, "a string");
}

Result<bool> get_bool(std::string_view field, const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return type_error(field, v, "a boolean");
}

// The record's members by field name. An array stands for its fields in declared order.
// Members that are not fields are skipped; a missing field is left out of the map.
Result<std::map<std::string_view, const json*>> record_fields(const json& v, const std::string& record,
                                                              std::span<const std::string_view> fields) {
    // The pointers point into `v`, so the map is only usable while `v` lives.
    std::map<std::string_view, const json*> out;
    if (v.is_array()) {
        // The array form must give every field, optional ones included: ["x"] for User fails with
        // "invalid length 1 for struct User, expected 2 elements".
        if (v.size() != fields.size())
            return Error(fmt::format("invalid length {} for {}, expected {} elements", v.size(), record,
                                     fields.size()));
        for (size_t i = 0; i < fields.size(); ++i) out[fields[i]] = &v[i];
        return out;
    }
    if (!v.is_object()) return Error(fmt::format("invalid type: {}, expected {}", type_name(v), record));
    // Only declared names are looked up, which is how members that are not fields get skipped.
    for (std::string_view f : fields) {
        auto it = v.find(std::string(f));
        if (it != v.end()) out[f] = &*it;
    }
    return out;
}

Error missing(std::string_view field) { return Error(fmt::format("missing field `{}`", field)); }

// The value of one member, by the member's type; a listed record is read by its list.
template <class T>
Result<T> read_listed(const json& v);

// The member's C++ type picks the reader at compile time; a type matching none of the branches is
// taken as a listed record and read through its own field list, as User inside Session is.
template <class M>
Result<M> read_member(std::string_view field, const json& v) {
    if constexpr (std::is_same_v<M, uint64_t>) {
        return get_u64(field, v);
    } else if constexpr (std::is_same_v<M, int64_t>) {
        return get_i64(field, v);
    } else if constexpr (std::is_same_v<M, std::string>) {
        return get_text(field, v);
    } else if constexpr (std::is_same_v<M, bool>) {
        return get_bool(field, v);
    } else if constexpr (std::is_same_v<M, json>) {
        return v;
    } else if constexpr (record_detail::is_optional<M>) {
        // null stands for an absent value
        if (v.is_null()) return M{};
        // An optional that is present is read as its value type, so a number given for `author`
        // fails as a string mismatch.
        return M(QM_TRY(read_member<typename M::value_type>(field, v)));
    } else {
        return read_listed<M>(v);
    }
}

// Builds the field names in declared order once, at compile time, for record_fields to look up or
// to match array positions against.
template <class T>
constexpr auto field_names() {
    constexpr size_t n = std::tuple_size_v<std::remove_const_t<decltype(Fields<T>::list)>>;
    std::array<std::string_view, n> names{};
    size_t i = 0;
    for_each_field<T>([&](const auto& f) { names[i++] = f.name; });
    return names;
}

// Reads the record's fields in declared order; the first failure is the error.
template <class T>
Result<T> read_listed(const json& v) {
    // Static, so the name array outlives the map of views that record_fields builds from it.
    static constexpr auto kNames = field_names<T>();
    auto m = QM_TRY(record_fields(v, "struct " + std::string(Fields<T>::name), kNames));
    // Optional fields that are absent keep the defaults of `out`: a ConfigSummary without
    // "description" has an empty one.
    T out{};
    std::optional<Error> error;
    for_each_field<T>([&](const auto& f) {
        // After the first error the remaining fields are skipped, so the error always names the
        // earliest bad field in declared order.
        if (error) return;
        auto it = m.find(f.name);
        if (it == m.end()) {
            if (f.required) error = missing(f.name);
            return;
        }
        using M = std::remove_cvref_t<decltype(out.*f.member)>;
        Result<M> r = read_member<M>(f.name, *it->second);
        if (r)
            out.*f.member = std::move(*r);
        else
            error = std::move(r).error();
    });
    if (error) return std::move(*error);
    return out;
}

template <class... T>
bool is_field_of(std::string_view key) {
    bool found = false;
    (for_each_field<T>([&](const auto& f) { found = found || f.name == key; }), ...);
    return found;
}

// Any field name of the three records, or "payload", counts; other keys of a record object may
// repeat without being reported.
bool is_record_field(std::string_view key) {
    return is_field_of<User, Session, ConfigSummary>(key) || key == "payload";
}

// Quotes a file name as a JSON string for error messages; invalid UTF-8 is replaced rather than
// throwing, so any name can be shown.
std::string dump(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<ConfigKind> parse_config_kind(std::string_view text) {
    for (size_t i = 0; i < kWire.size(); ++i)
        if (text == kWire[i]) return static_cast<ConfigKind>(i);
    return std::nullopt;
}
std::string_view kind_wire(ConfigKind kind) { return kWire[static_cast<size_t>(kind)]; }
std::string_view kind_label(ConfigKind kind) { return kLabels[static_cast<size_t>(kind)]; }
// Case-sensitive: "Binds" or "BINDS" gives "?".
std::string_view kind_label(std::string_view kind_text) {
    auto k = parse_config_kind(kind_text);
    return k ? kind_label(*k) : std::string_view("?");
}

Result<User> read_user(const json& v) { return read_listed<User>(v); }
Result<Session> read_session(const json& v) { return read_listed<Session>(v); }
Result<ConfigSummary> read_config_summary(const json& v) { return read_listed<ConfigSummary>(v); }

Result<ConfigFull> read_config_full(const json& v) {
    // Only the object form is accepted here; the summary fields are then read from the same
    // object, where "payload" is skipped as a non-field member.
    if (!v.is_object()) return Error(fmt::format("invalid type: {}, expected struct ConfigFull", type_name(v)));
    auto it = v.find("payload");
    if (it == v.end()) return missing("payload");
    ConfigFull f;
    f.payload = *it;
    f.summary = QM_TRY(read_config_summary(v));
    return f;
}

Result<std::vector<ConfigSummary>> read_config_list(const json& v) {
    if (!v.is_array()) return Error(fmt::format("invalid type: {}, expected a sequence", type_name(v)));
    std::vector<ConfigSummary> out;
    out.reserve(v.size());
    // One bad entry fails the whole list.
    for (const json& e : v) out.push_back(QM_TRY(read_config_summary(e)));
    return out;
}

namespace {

// A listed record as a JSON object with its members in declared order.
template <class T>
nlohmann::ordered_json listed_to_json(const T& rec) {
    // ordered_json keeps members in insertion order, which is the declared field order.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for_each_field<T>([&](const auto& f) {
        const auto& v = rec.*f.member;
        if constexpr (ListedRecord<std::remove_cvref_t<decltype(v)>>)
            j[std::string(f.name)] = listed_to_json(v);
        else
            j[std::string(f.name)] = v;
    });
    return j;
}

}  // namespace

std::string session_to_json(const Session& s) {
    // The replace handler keeps dump from throwing on a token or username that is not valid UTF-8.
    return listed_to_json(s).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// The fields of each record (the reply object itself, its "user" and "config", and each
// object of its "configs" list), to find one given twice.
class RecordFieldWatch final : public JsonStructure {
public:
    explicit RecordFieldWatch(std::optional<std::string>& duplicate)
        : JsonStructure(kMaxRecordValues), duplicate_(duplicate) {}

private:
    struct Level {
        bool object = false;
        bool record = false;
        std::string key;  // an object's latest member name
        std::set<std::string, std::less<>> fields;
    };

    // Objects that are records: the top-level object, an object that is the value of a top-level
    // "user" or "config", and an object directly inside the array of a top-level "configs". For
    // {"configs":[{"id":1,"id":2}]} the inner object is a record and "id" is reported. Arrays and
    // other objects never are.
    void opened(bool object) override {
        bool record = object && open_.empty();
        if (object && open_.size() == 1)
            record = open_[0].key == "user" || open_[0].key == "config";
        else if (object && open_.size() == 2)
            record = open_[0].key == "configs" && !open_[1].object;
        open_.push_back(Level{object, record, {}, {}});
    }
    void closed() override {
        if (!open_.empty()) open_.pop_back();
    }
    // The key is kept on every level, record or not, so opened() can tell which member a nested
    // value belongs to.
    void member(const std::string& name) override {
        if (open_.empty()) return;
        Level& l = open_.back();
        l.key = name;
        // Only the first repeat is kept; later ones leave `duplicate_` unchanged.
        if (l.record && !duplicate_ && is_record_field(l.key) && !l.fields.insert(l.key).second) duplicate_ = l.key;
    }

    std::optional<std::string>& duplicate_;
    std::vector<Level> open_;
};

}  // namespace

Result<json> parse_record_json(std::string_view text, std::optional<std::string>& duplicate) {
    // The depth check runs on the raw text, before either pass builds anything.
    QM_TRY_VOID(check_json_depth(text));
    // Two linear passes: the fields, then the value (the library keeps the last of a repeated key).
    RecordFieldWatch watch(duplicate);
    if (!watch.scan(text)) {
        if (watch.too_many_values())
            return Error(fmt::format("the reply holds more than {} values", kMaxRecordValues));
        // A scan that fails for any other reason drops any duplicate it found; without exceptions
        // json::parse then gives a discarded value, which callers test with is_discarded.
        duplicate.reset();
    }
    return json::parse(text.begin(), text.end(), nullptr, false);
}

Result<Session> session_from_json(std::string_view text) {
    std::optional<std::string> duplicate;
    json v = QM_TRY(parse_record_json(text, duplicate));
    // A text that is not JSON is reported as such even when a duplicate was seen before the scan
    // failed.
    if (v.is_discarded()) return Error("saved login is not JSON");
    if (duplicate) return Error(fmt::format("duplicate field `{}`", *duplicate));
    return read_session(v);
}

json build_payload(const std::map<std::string, std::string>& files) {
    json f = json::object();
    // The map iterates in name order, and each content is stored as Base64 text.
    for (const auto& [name, content] : files) f[name] = base64_encode(content);
    return json{{"files", std::move(f)}};
}

namespace {

// Why Windows cannot hold this one part of a path as a file or folder name, or nothing.
std::optional<std::string> windows_part_problem(std::string_view part) {
    for (char c : part) {
        auto b = static_cast<unsigned char>(c);
        // A control byte is named by its code: a tab gives U+0009.
        if (b < 0x20) return fmt::format("Windows does not allow the character U+{:04X} in a name", b);
        if (std::string_view("<>:\"\\|?*").find(c) != std::string_view::npos)
            return fmt::format("Windows does not allow the character {} in a name", c);
    }
    // The caller passes only non-empty parts, so back() always has a character to read.
    if (part.back() == ' ' || part.back() == '.') return "Windows drops a space or dot at the end of a name";
    // A device name stays a device whatever extension follows it ("nul.txt" is NUL).
    std::string_view base = trim_end(part.substr(0, part.find('.')));
    // Upper-casing makes the device match case-insensitive: "Nul" and "nul" both give "NUL".
    const std::string upper = to_upper_unicode(base);
    static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    bool device = std::find(std::begin(kDevices), std::end(kDevices), upper) != std::end(kDevices);
    // COM and LPT names are devices only with a single suffix: "com1.cfg" (suffix "1") is one,
    // "COM10" (suffix "10") is not; a bare "COM" is too short to check.
    if (upper.size() >= 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
        std::string_view n = std::string_view(upper).substr(3);
        device = device || (n.size() == 1 && n[0] >= '0' && n[0] <= '9') || n == "\xC2\xB9" || n == "\xC2\xB2" ||
                 n == "\xC2\xB3";
    }
    if (device) return fmt::format("{} is a device name on Windows", upper);
    return std::nullopt;
}

// Names are checked as Windows would take them, on every system: a config is shared between
// Windows users, and a name one of them cannot hold must not get halfway into a snapshot.
// Empty, "." and ".." parts are left to the snapshot's own rules, which skip such names.
std::optional<std::string> windows_name_problem(std::string_view name) {
    // The `<=` lets the last part, after the final slash or the whole name when there is none, be
    // checked too; find's npos is capped at the size so that part ends at the name's end.
    for (size_t start = 0; start <= name.size();) {
        size_t slash = std::min(name.find('/', start), name.size());
        // For "a/b?c" the parts are "a" then "b?c", and the second fails on "?".
        std::string_view part = name.substr(start, slash - start);
        if (!part.empty() && part != "." && part != "..")
            if (auto why = windows_part_problem(part)) return why;
        start = slash + 1;
    }
    return std::nullopt;
}

}  // namespace

Result<std::map<std::string, std::string>> payload_files(const json& payload) {
    // A payload that is not an object, or whose "files" is missing or not an object, gives the
    // same error.
    if (!payload.is_object()) return Error("config has no files");
    auto it = payload.find("files");
    if (it == payload.end() || !it->is_object()) return Error("config has no files");
    // Windows compares names ignoring letter case: two such names would be one file there.
    std::map<std::string, std::string> folded;
    // Every name is checked before any content is decoded, so a bad name anywhere fails the
    // payload without decoding anything.
    for (const auto& [name, value] : it->items()) {
        if (auto why = windows_name_problem(name)) return Error(fmt::format("bad file name {}: {}", dump(name), *why));
        // Keyed by the lower-cased name; object members come in key order, so with "A.cfg" and
        // "a.cfg" the second is reported as the same file as "A.cfg".
        auto [other, fresh] = folded.emplace(to_lower_unicode(name), name);
        if (!fresh)
            return Error(fmt::format("bad file name {}: on Windows it is the same file as {}", dump(name),
                                     dump(other->second)));
    }
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : it->items()) {
        // A value that is not a string is decoded as empty text.
        std::string text = value.is_string() ? value.get<std::string>() : std::string();
        auto bytes = base64_decode(text);
        if (!bytes) return std::move(bytes).error().context(fmt::format("bad file data for {}", name));
        out.emplace(name, std::move(*bytes));
    }
    return out;
}

std::optional<std::string> preview_code(const ConfigSummary& c) {
    // A preview that is not an object, or whose "code" is missing or not a string, has no code.
    if (!c.preview || !c.preview->is_object()) return std::nullopt;
    auto it = c.preview->find("code");
    if (it == c.preview->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace qm
