// How the store names a snapshot's folder: "<%Y%m%d-%H%M%S>-<label>", from the local time of
// its creation and its sanitised label, with "-<n>" (n from 2) after it when that name is taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/local_time.hpp"

namespace qm {

// The label part of a folder name: letters, digits and "_" kept, everything else "-",
// "-" trimmed from both ends, at most 40 characters.
std::string sanitize_snapshot_label(std::string_view label);
// The name a snapshot created at `created` with `label` (sanitised here) tries `n`th.
std::string snapshot_folder_name(const LocalDateTime& created, std::string_view label, uint64_t n = 1);
// Whether a folder name is one the store gives.
bool is_snapshot_folder_name(std::string_view name);

}  // namespace qm
