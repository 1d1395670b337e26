// Cloud replies and the saved login come from the network and from a file: any bytes give
// records or an error, never a crash, and a session that reads survives writing and reading.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/online.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> duplicate;
    auto parsed = qm::parse_record_json(text, duplicate);
    if (parsed && !parsed->is_discarded()) {
        const nlohmann::json& v = *parsed;
        (void)qm::read_user(v);
        (void)qm::read_config_list(v);
        if (auto full = qm::read_config_full(v)) {
            (void)qm::payload_files(full->payload);
            (void)qm::preview_code(full->summary);
        }
        if (v.is_object())
            for (const char* m : {"user", "config", "configs"})
                if (auto it = v.find(m); it != v.end()) {
                    (void)qm::read_user(*it);
                    (void)qm::read_config_summary(*it);
                    (void)qm::read_config_list(*it);
                }
    }
    if (auto s = qm::session_from_json(text)) {
        auto again = qm::session_from_json(qm::session_to_json(*s));
        if (!again || !(*again == *s)) std::abort();
    }
    return 0;
}
