#include "core/job.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

namespace qm {

void fatal(const char* what) {
    std::fprintf(stderr, "fatal: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void spawn_detached(std::function<void()> fn) {
    try {
        std::thread(std::move(fn)).detach();
    } catch (const std::system_error&) {
        fatal("failed to spawn thread");
    }
}

}  // namespace qm
