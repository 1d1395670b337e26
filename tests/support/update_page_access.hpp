// Tests stand in for the update page's jobs: they post a job's result, or set what a job
// under way would have set, without the network.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "update/update_page.hpp"

namespace qm {

struct UpdatePageTestAccess {
    static void post(UpdatePage& page, UpdateMsg msg) { page.tx_.send(std::move(msg)); }
    static void set_checking(UpdatePage& page) { page.checking_ = true; }
    static void set_installing(UpdatePage& page, bool installing) { page.installing_ = installing; }
    static void set_downloaded(UpdatePage& page, uint64_t bytes) { page.progress_->store(bytes); }
    static void set_available(UpdatePage& page, std::optional<Manifest> manifest) {
        page.available_ = std::move(manifest);
    }
};

}  // namespace qm
