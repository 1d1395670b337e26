#include "core/job.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace qm {

void fatal(const char* what) {
    std::fprintf(stderr, "fatal: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

namespace {

// The text of the exception being handled.
std::string escaped_text() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unexpected error";
    }
}

}  // namespace

void spawn_detached(std::function<void()> fn, std::function<void(std::string)> failed) {
    auto body = [fn = std::move(fn), failed = std::move(failed)] {
        try {
            fn();
        } catch (...) {
            // Reporting can fail too (memory is short): then nothing sensible is left to do.
            try {
                failed(escaped_text());
            } catch (...) {
                fatal("a job failed and its failure could not be reported");
            }
        }
    };
    if (!start_detached_thread(std::move(body))) fatal("failed to spawn thread");
}

}  // namespace qm
