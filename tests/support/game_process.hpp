// Processes under a chosen file name, for tests that look for programs by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.hpp"

namespace qm::test {

// A program that only waits, copied under `file_name` (UTF-8) into a folder of its own and
// started; killed when dropped.
class NamedProcess {
public:
    explicit NamedProcess(const std::string& file_name);
    ~NamedProcess();
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;
    bool started() const;
    std::uint32_t pid() const;
    const std::filesystem::path& path() const;  // the started copy

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::test
