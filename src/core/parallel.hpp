// Work on many small independent items from a few threads at once, joined before returning.
#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include "core/error.hpp"

namespace qm {

// Calls work(i) once for each i in [0, n), on up to `threads` threads (the calling one among
// them), each taking the next index as it gets free; returns when all are done. Items are
// handed out in order. A thread that cannot be started leaves its share to the others. What
// work throws stops the handing out and is thrown again here, once every thread has ended.
template <class Work>
void for_each_index_parallel(size_t n, size_t threads, Work&& work) {
    std::atomic<size_t> next{0};
    std::mutex m;
    std::exception_ptr thrown;
    auto run = [&] {
        try {
            for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < n;
                 i = next.fetch_add(1, std::memory_order_relaxed))
                work(i);
        } catch (...) {
            next.store(n, std::memory_order_relaxed);
            std::lock_guard lock(m);
            if (!thrown) thrown = std::current_exception();
        }
    };
    // Room for every helper first: growing the vector could throw once threads run, and a
    // joinable thread destroyed ends the process. Starting a thread can fail for want of memory
    // as well as by the system's refusal; either leaves the share to the threads started.
    std::vector<std::thread> helpers;
    const size_t wanted = std::min(threads, n);
    if (wanted > 1) helpers.reserve(wanted - 1);
    for (size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (...) {
            break;
        }
    }
    run();
    for (auto& h : helpers) h.join();
    if (thrown) std::rethrow_exception(thrown);
}

// The same for work that can fail (work(i) gives a Status): no item after a failed one is
// started once the failure is seen. The failure returned is the one of the lowest index; every item before it was
// done, and `failed` is its index.
template <class Work>
Status for_each_index_until_failure(size_t n, size_t threads, Work&& work, size_t& failed) {
    std::atomic<size_t> first_failed{n};
    std::mutex m;
    std::optional<Error> error;
    for_each_index_parallel(n, threads, [&](size_t i) {
        if (i > first_failed.load(std::memory_order_relaxed)) return;
        Status s = work(i);
        if (s) return;
        std::lock_guard lock(m);
        if (i < first_failed.load(std::memory_order_relaxed)) {
            first_failed.store(i, std::memory_order_relaxed);
            error = std::move(s).error();
        }
    });
    if (!error) return {};
    failed = first_failed.load();
    return std::move(*error);
}

}  // namespace qm
