// The VPK directory reader over arbitrary bytes: it must fail cleanly, never read outside.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crosshair/maps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto r = qm::parse_vpk_map_screenshots(bytes);
    if (r)
        for (const qm::VpkEntry& e : *r) (void)qm::screenshot_label(e.name);
    return 0;
}
