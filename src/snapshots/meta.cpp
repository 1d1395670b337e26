#include "snapshots/meta.hpp"

#include <limits>
#include <tuple>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/json_depth.hpp"

namespace qm {

std::string snapshot_meta_json(const SnapshotMeta& m) {
    nlohmann::ordered_json j;
    for_each_field<SnapshotMeta>([&](const auto& f) {
        const auto& v = m.*f.member;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, LocalDateTime>)
            j[std::string(f.name)] = format_rfc3339(v);
        else
            j[std::string(f.name)] = v;
    });
    // Text that is not valid UTF-8 (a persona name read from a damaged file) is written with
    // U+FFFD rather than failing the snapshot.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// Reads the top-level object without building a tree: the seven keys are checked as they
// come, everything else (at any depth) is skipped, so memory stays bounded by the input.
class MetaReader : public nlohmann::json_sax<nlohmann::json> {
public:
    static constexpr size_t kCount = std::tuple_size_v<std::remove_const_t<decltype(Fields<SnapshotMeta>::list)>>;
    static constexpr size_t kOther = kCount;

    SnapshotMeta meta;
    bool seen[kCount] = {};

    bool null() override { return scalar_other(); }
    bool boolean(bool v) override {
        if (depth_ != 1 || key_ == kOther) return true;
        return set([&](auto& m) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m)>, bool>) {
                m = v;
                return true;
            }
            return false;
        });
    }
    bool number_integer(number_integer_t v) override {
        // Non-negative integers arrive as unsigned; this is only reached for negative ones
        // (and "-0").
        if (depth_ != 1 || key_ == kOther) return true;
        if (v < 0) return false;
        return number_unsigned(static_cast<number_unsigned_t>(v));
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (depth_ != 1 || key_ == kOther) return true;
        return set([&](auto& m) {
            using M = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::is_same_v<M, uint32_t>) {
                if (v > std::numeric_limits<uint32_t>::max()) return false;
                m = static_cast<uint32_t>(v);
                return true;
            } else if constexpr (std::is_same_v<M, uint64_t>) {
                m = v;
                return true;
            }
            return false;
        });
    }
    bool number_float(number_float_t, const string_t&) override { return scalar_other(); }
    bool string(string_t& v) override {
        if (depth_ != 1 || key_ == kOther) return true;
        return set([&](auto& m) {
            using M = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::is_same_v<M, std::string>) {
                m = std::move(v);
                return true;
            } else if constexpr (std::is_same_v<M, LocalDateTime>) {
                auto t = parse_rfc3339(v);
                if (!t) return false;
                m = *t;
                return true;
            }
            return false;
        });
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(); }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return false;
        return open();
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ != 1) return true;
        key_ = kOther;
        size_t i = 0;
        for_each_field<SnapshotMeta>([&](const auto& f) {
            if (k == f.name) key_ = i;
            ++i;
        });
        if (key_ != kOther && seen[key_]) return false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool complete() const {
        for (bool s : seen)
            if (!s) return false;
        return true;
    }

private:
    // A value of the wrong type for one of the seven keys, or a bare top-level scalar.
    bool scalar_other() { return depth_ != 0 && (depth_ != 1 || key_ == kOther); }
    bool open() {
        if (depth_ == 1 && key_ != kOther) return false;
        // Skipped values are never built, but the parser keeps a state per open level.
        if (static_cast<size_t>(depth_) >= kMaxJsonDepth) return false;
        ++depth_;
        return true;
    }
    // Stores the value into the current key's member through `store(member)`, which is false
    // when the value has the wrong type or range for it.
    template <class F>
    bool set(F&& store) {
        bool ok = false;
        size_t i = 0;
        for_each_field<SnapshotMeta>([&](const auto& f) {
            if (i++ == key_) ok = store(meta.*f.member);
        });
        if (ok) seen[key_] = true;
        return ok;
    }

    int depth_ = 0;
    size_t key_ = kOther;
};

}  // namespace

std::optional<SnapshotMeta> parse_snapshot_meta(std::string_view text) {
    // The JSON reader skips a byte-order mark on its own; the format has none.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    MetaReader reader;
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true);
    if (!ok || !reader.complete()) return std::nullopt;
    return reader.meta;
}

}  // namespace qm
