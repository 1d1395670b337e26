// The relay list comes from the network and from a cache file any program of the user can
// write, and its codes and descriptions end up in an elevated PowerShell script: any bytes
// give a list or an error, and the script made from any list is plain ASCII without control
// characters other than line feeds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "servers/server_picker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto list = qm::parse_relay_list(text);
    if (!list) {
        if (list.error().display().empty()) std::abort();
        return 0;
    }
    for (const qm::RelayLocation& l : list->locations)
        if (!qm::is_safe_location_code(l.code) || l.relays.empty()) std::abort();
    auto script = qm::firewall_script(list->locations);
    if (!script) std::abort();
    for (unsigned char c : *script)
        if (c >= 0x7F || (c < 0x20 && c != '\n')) std::abort();
    return 0;
}
