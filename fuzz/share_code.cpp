// Share-code decoding and pasted console commands take any text the user pastes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crosshair/crosshair.hpp"
#include "core/text.hpp"
#include "crosshair/share_code.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto decoded = qm::decode_share_code(text);
    if (decoded.ok()) {
        // Whatever a code decodes to must encode to an own code that reads back, and an own
        // code's crosshair lies within the format's limits, so it must come back unchanged.
        auto again = qm::decode_share_code(qm::encode_share_code(decoded->crosshair));
        if (!again.ok()) std::abort();
        std::string_view t = qm::trim(text);
        bool own = t.size() == 46 && t.find('-') == std::string_view::npos;
        if (own && !(again->crosshair == decoded->crosshair)) std::abort();
    } else if (decoded.error().display().empty()) {
        std::abort();
    }

    if (auto c = qm::parse_crosshair_commands(text)) {
        if (c->style > 9 || c->outline_mode > 2 || c->thickness > 32) std::abort();
        (void)qm::crosshair_cfg_text(*c);
        (void)qm::crosshair_console_lines(*c, 200);
        (void)qm::encode_share_code(*c);
    }
    return 0;
}
