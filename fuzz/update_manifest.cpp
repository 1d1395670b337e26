// The update manifest comes from the network: any bytes give a manifest or an error, never a
// crash, and a manifest that reads survives writing and reading again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto m = qm::parse_manifest(text);
    if (!m) {
        if (m.error().display().empty()) std::abort();
        return 0;
    }
    (void)qm::verify_manifest(*m, std::string(64, '0'));
    (void)qm::is_newer_version(m->version, qm::kRunningVersion);
    auto again = qm::parse_manifest(qm::manifest_to_json(*m));
    if (!again || !(*again == *m)) std::abort();
    return 0;
}
