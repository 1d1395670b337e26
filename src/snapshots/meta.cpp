#include "snapshots/meta.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "core/json_depth.hpp"

namespace qm {

std::string snapshot_meta_json(const SnapshotMeta& m) {
    nlohmann::ordered_json j;
    j["name"] = m.name;
    j["game_id"] = m.game_id;
    j["source_account_id"] = m.source_account_id;
    j["source_label"] = m.source_label;
    j["created"] = format_rfc3339(m.created);
    j["files"] = m.files;
    j["automatic"] = m.automatic;
    // Text that is not valid UTF-8 (a persona name read from a damaged file) is written with
    // U+FFFD rather than failing the snapshot.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// Reads the top-level object without building a tree: the seven keys are checked as they
// come, everything else (at any depth) is skipped, so memory stays bounded by the input.
class MetaReader : public nlohmann::json_sax<nlohmann::json> {
public:
    enum Key { kName, kGameId, kSourceAccountId, kSourceLabel, kCreated, kFiles, kAutomatic, kCount, kOther };

    SnapshotMeta meta;
    bool seen[kCount] = {};

    bool null() override { return scalar_other(); }
    bool boolean(bool v) override {
        if (depth_ != 1 || key_ == kOther) return true;
        if (key_ != kAutomatic) return false;
        meta.automatic = v;
        return take();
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
        if (key_ == kSourceAccountId) {
            if (v > std::numeric_limits<uint32_t>::max()) return false;
            meta.source_account_id = static_cast<uint32_t>(v);
        } else if (key_ == kFiles) {
            meta.files = v;
        } else {
            return false;
        }
        return take();
    }
    bool number_float(number_float_t, const string_t&) override { return scalar_other(); }
    bool string(string_t& v) override {
        if (depth_ != 1 || key_ == kOther) return true;
        switch (key_) {
            case kName: meta.name = std::move(v); break;
            case kGameId: meta.game_id = std::move(v); break;
            case kSourceLabel: meta.source_label = std::move(v); break;
            case kCreated: {
                auto t = parse_rfc3339(v);
                if (!t) return false;
                meta.created = *t;
                break;
            }
            default: return false;
        }
        return take();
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
        static constexpr std::string_view kNames[kCount] = {"name",    "game_id", "source_account_id", "source_label",
                                                            "created", "files",   "automatic"};
        key_ = kOther;
        for (int i = 0; i < kCount; ++i)
            if (k == kNames[i]) key_ = static_cast<Key>(i);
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
    bool take() {
        seen[key_] = true;
        return true;
    }

    int depth_ = 0;
    Key key_ = kOther;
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
