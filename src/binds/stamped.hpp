// A value that takes a new stamp at every change, so that what a frame derives from it
// (a count, a list of rows) is computed again only when it changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace qm {

// A stamp never given before, from one counter for the whole program: two values with the
// same stamp hold the same thing (one was copied from the other, or both were never changed).
inline uint64_t next_stamp() {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <class T>
class Stamped {
public:
    Stamped() = default;
    Stamped(T value) : value_(std::move(value)), stamp_(next_stamp()) {}
    Stamped& operator=(T value) {
        value_ = std::move(value);
        stamp_ = next_stamp();
        return *this;
    }

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    // The only way to change the value: the stamp changes at once, so hold the reference no
    // longer than the change itself.
    T& edit() {
        stamp_ = next_stamp();
        return value_;
    }
    uint64_t stamp() const { return stamp_; }

    // Reading, as on the value itself.
    auto begin() const { return value_.begin(); }
    auto end() const { return value_.end(); }
    bool empty() const { return value_.empty(); }
    auto size() const { return value_.size(); }
    template <class K>
    decltype(auto) at(const K& k) const {
        return value_.at(k);
    }
    template <class K>
    bool contains(const K& k) const {
        return value_.contains(k);
    }

    friend bool operator==(const Stamped& a, const Stamped& b) { return a.value_ == b.value_; }
    friend bool operator==(const Stamped& a, const T& b) { return a.value_ == b; }

private:
    T value_{};
    uint64_t stamp_ = 0;  // a value never changed holds T's default
};

}  // namespace qm
