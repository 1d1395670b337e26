// A vibrance backend over displays the test scripts: their levels, displays whose writes
// fail, and a record of every level actually written.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "watcher/vibrance.hpp"

namespace qm::test {

// Shared state between a test and its FakeBackend. The test scripts the displays and the failing
// names, then reads back the writes and the refresh and read counts.
struct FakeDriver {
    std::vector<DisplayLevel> displays;
    std::set<std::string> failing;
    std::vector<std::pair<std::string, int32_t>> writes;
    int refreshes = 0;
    int reads = 0;

    // Returns the current level of the display whose name matches exactly, case included, or -1
    // when no display has that name.
    int32_t level(std::string_view name) const {
        for (const DisplayLevel& d : displays)
            if (d.name == name) return d.current;
        return -1;
    }
};

class FakeBackend final : public VibranceBackend {
public:
    explicit FakeBackend(std::shared_ptr<FakeDriver> d) : d_(std::move(d)) {}
    std::string name() const override { return "NVIDIA"; }
    Status refresh_displays() override {
        ++d_->refreshes;
        return {};
    }
    Result<std::vector<DisplayLevel>> read_levels() override {
        ++d_->reads;
        return d_->displays;
    }
    // Finds the display case-insensitively and refuses a failing one before changing anything. It
    // records a write only when the converted level differs from the current one, so setting the
    // same percent twice leaves one entry. An unknown display gets an error that names it as it
    // was given.
    Status set_level(std::string_view display, uint8_t percent) override {
        for (DisplayLevel& d : d_->displays) {
            if (!ascii_iequals(d.name, display)) continue;
            if (d_->failing.count(d.name)) return Error("NvAPI_SetDVCLevel failed (-5)");
            const int32_t target = percent_to_level(percent, d.min, d.max);
            if (target != d.current) {
                d.current = target;
                d_->writes.emplace_back(d.name, target);
            }
            return {};
        }
        return Error(fmt::format("{} is not driven by the NVIDIA GPU", display));
    }

private:
    std::shared_ptr<FakeDriver> d_;
};

}  // namespace qm::test
