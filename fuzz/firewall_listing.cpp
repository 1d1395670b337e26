// The firewall rule listing PowerShell prints: any output gives a set of relay codes or none,
// never a read outside it.
#include <cstdint>
#include <string_view>

#include "servers/server_picker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)qm::codes_from_listing(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
