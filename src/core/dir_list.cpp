#include "core/dir_list.hpp"

namespace qm::dirs {

bool is_within(const fs::path& root, const fs::path& p) {
    auto r = root.begin(), re = root.end();
    auto q = p.begin(), qe = p.end();
    for (; r != re; ++r, ++q) {
        // A trailing separator shows up as an empty last element.
        if (r->empty() && std::next(r) == re) return true;
        if (q == qe || *r != *q) return false;
    }
    return true;
}

}  // namespace qm::dirs
