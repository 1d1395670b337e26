// Linux side of starting a job thread: a detached std::thread.
#include <functional>
#include <system_error>
#include <thread>

#include "core/job.hpp"

namespace qm {

bool start_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace qm
