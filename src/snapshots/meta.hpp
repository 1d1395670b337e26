// The snapshot record: snapshot.json's exact text and its strict reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/local_time.hpp"
#include "core/record_fields.hpp"

namespace qm {

struct SnapshotMeta {
    std::string name;
    std::string game_id;
    uint32_t source_account_id = 0;  // 0 for a config imported from the cloud
    std::string source_label;
    LocalDateTime created;  // local time of creation or of the last refresh
    uint64_t files = 0;
    bool automatic = false;
};
// snapshot.json's keys in their order; its reader, writer and equality come from this list.
template <>
struct Fields<SnapshotMeta> {
    static constexpr std::string_view name = "SnapshotMeta";
    static constexpr std::tuple list{
        required("name", &SnapshotMeta::name),
        required("game_id", &SnapshotMeta::game_id),
        required("source_account_id", &SnapshotMeta::source_account_id),
        required("source_label", &SnapshotMeta::source_label),
        required("created", &SnapshotMeta::created),
        required("files", &SnapshotMeta::files),
        required("automatic", &SnapshotMeta::automatic),
    };
};

// One listed snapshot. `id` is the folder name; other records name the snapshot by it.
struct SnapshotEntry {
    std::string id;
    std::filesystem::path path;
    SnapshotMeta meta;
    // Only on a snapshot just made: the entries of the account left out (see CopiedFiles).
    std::vector<std::string> skipped;
};

// The text of snapshot.json: the seven keys in order, two-space indent, no final line break.
std::string snapshot_meta_json(const SnapshotMeta& meta);

// Strict about the seven keys (each present once, with its type and range), lenient about
// others; none for anything malformed, a byte-order mark included.
std::optional<SnapshotMeta> parse_snapshot_meta(std::string_view text);

}  // namespace qm
