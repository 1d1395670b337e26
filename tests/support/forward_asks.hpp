// A settings folder held as a running copy holds it, answering the asks to come forward.
#pragma once

#include <atomic>
#include <memory>

#include "platform/single_copy.hpp"

namespace qm::test {

// Answers the asks that reach `hold` as its window would (`comes`: it came forward; false: it
// is closing), and counts them; null when it could not start answering.
inline std::shared_ptr<std::atomic<int>> count_forward_asks(FolderHold& hold, bool comes = true) {
    auto asked = std::make_shared<std::atomic<int>>(0);
    if (!hold.answer_forward_requests([asked, comes] {
            ++*asked;
            return comes;
        }))
        return nullptr;
    return asked;
}

}  // namespace qm::test
