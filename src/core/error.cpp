/*
 * Renders an error chain: `display` joins every message with ": ", and `outer` and `root` take the
 * first and last message.
 */
#include "core/error.hpp"

namespace qm {

std::string Error::display() const {
    std::string out;
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (i) out += ": ";
        out += chain_[i];
    }
    return out;
}

const std::string& Error::outer() const {
    // Used when the chain is empty, so a reference can still be returned.
    static const std::string empty;
    return chain_.empty() ? empty : chain_.front();
}

const std::string& Error::root() const {
    static const std::string empty;
    return chain_.empty() ? empty : chain_.back();
}

}  // namespace qm
