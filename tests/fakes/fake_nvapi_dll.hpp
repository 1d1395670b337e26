// The project's scripted nvapi64.dll for Windows tests: where it is built, and placing it
// in the system folder, the only place the program loads the driver library from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace qm::test {

// Built beside the test binary.
Result<std::filesystem::path> fake_nvapi_dll_path();

// Copies the fake into %WINDIR%\system32 (of the test's own Wine prefix) for the life of the
// object and removes it afterwards, unloading it first if this process loaded it. A
// different nvapi64.dll already there (a real driver) is never touched: skip_reason says so.
class FakeNvapiInSystemFolder {
public:
    FakeNvapiInSystemFolder();
    ~FakeNvapiInSystemFolder();
    FakeNvapiInSystemFolder(const FakeNvapiInSystemFolder&) = delete;
    FakeNvapiInSystemFolder& operator=(const FakeNvapiInSystemFolder&) = delete;

    const std::optional<std::string>& skip_reason() const { return skip_; }
    const Status& status() const { return status_; }

private:
    std::filesystem::path target_;
    std::optional<std::string> skip_;
    Status status_;
    bool placed_ = false;
};

}  // namespace qm::test
