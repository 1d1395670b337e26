// The snapshot.json reader must accept any bytes, and whatever it accepts must come back
// unchanged through the writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "snapshots/meta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto meta = qm::parse_snapshot_meta(text);
    if (!meta) return 0;
    auto again = qm::parse_snapshot_meta(qm::snapshot_meta_json(*meta));
    if (!again || !(*again == *meta)) __builtin_trap();
    return 0;
}
