// A process named like the game, running for the life of the object.
#pragma once

#include <memory>

#include "support/temp_dir.hpp"

namespace qm::test {

class RunningGame {
public:
    RunningGame();
    ~RunningGame();
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;
    bool started() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::test
