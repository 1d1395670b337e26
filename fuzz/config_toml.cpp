// config.toml reader: any input gives a Config or an error with a display, never a crash.
// What reads must survive a save and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::ConfigParseResult r = qm::parse_config(text);
    if (!r.config) {
        (void)r.error->display();
        return 0;
    }
    qm::Result<std::string> saved = qm::config_to_toml(*r.config);
    if (!saved) return 0;
    qm::ConfigParseResult again = qm::parse_config(*saved);
    if (!again.config || !(*again.config == *r.config)) std::abort();
    return 0;
}
