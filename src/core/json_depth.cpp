/*
 * Counts open brackets outside strings in one pass and fails at the first opener past the limit:
 * with limit 2, "[[[" fails at its third.
 */
#include "core/json_depth.hpp"

namespace qm {

Status check_json_depth(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;  // the escaped character can't end the string
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > limit) return Error(fmt::format("JSON nested deeper than {} levels", limit));
            break;
        case ']':
        case '}':
            // A stray closer leaves the depth at zero instead of wrapping below it, so it cannot
            // hide later depth.
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return {};
}

}  // namespace qm
