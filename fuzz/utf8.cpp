// Text decoding and case mapping must accept any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view s(reinterpret_cast<const char*>(data), size);
    bool valid = qm::is_valid_utf8(s);
    std::string lower = qm::to_lower_unicode(s);
    // Lowered text must come out as valid UTF-8 even when the input bytes are not.
    if (!qm::is_valid_utf8(lower)) __builtin_trap();
    std::u16string u = qm::utf8_to_utf16(s);
    std::string back = qm::utf16_to_utf8(u);
    // Only valid input has to come back byte for byte through UTF-16; invalid input is not
    // compared.
    if (valid && back != s) __builtin_trap();
    (void)qm::trim(s);
    return 0;
}
