// The saved login as unprotect_data gives it back: any plain text reads to a session or an
// error; a session that reads is written and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/online.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto s = qm::session_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!s) return 0;
    auto again = qm::session_from_json(qm::session_to_json(*s));
    if (!again || again->token != s->token || again->user.id != s->user.id ||
        again->user.username != s->user.username || again->expires_at != s->expires_at)
        std::abort();
    return 0;
}
