// The JSON form of a script list: any input gives scripts or an error, never a crash, and
// what reads survives writing and reading again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scripts/scripts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::Result<std::vector<qm::Script>> r = qm::scripts_from_json_text(text);
    if (!r) return 0;
    qm::Result<std::vector<qm::Script>> again = qm::scripts_from_json_text(qm::scripts_to_json_text(*r));
    if (!again || !(*again == *r)) std::abort();
    return 0;
}
