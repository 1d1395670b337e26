// Binds loaded from the cloud: a payload's "binds" object, read member by member as the
// Cloud tab does. Any JSON gives bindings or nothing, never a crash.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "binds/binds.hpp"
#include "core/json_depth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!qm::check_json_depth(text)) return 0;
    nlohmann::json v = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!v.is_object()) return 0;
    for (const auto& [key, value] : v.items()) (void)qm::binding_from_json_entry(key, value);
    return 0;
}
