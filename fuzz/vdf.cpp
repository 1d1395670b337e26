// KeyValues reader: no crash, bounded memory, and whatever parses writes back to the same tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "steam/vdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = qm::parse_vdf(text);
    if (!tree) return 0;
    auto again = qm::parse_vdf(qm::vdf_to_string(*tree));
    if (!again || !(*again == *tree)) __builtin_trap();
    return 0;
}
