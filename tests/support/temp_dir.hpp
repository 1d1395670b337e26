// A fresh folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "core/fs.hpp"
#include "support/wait.hpp"

namespace qm::test {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("qm-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

    // Writes a file (creating its folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const {
        std::filesystem::path p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        if (!write_file_atomic(p, bytes)) throw std::runtime_error("test fixture write failed");
        return p;
    }
    std::string read(const std::filesystem::path& rel) const {
        auto r = read_file(path_ / rel);
        return r ? *r : std::string("<missing>");
    }

    // Removes a folder of it and all it holds. A job of an App that has ended may still be
    // reading in it, and Windows refuses to remove what is open: this waits until it is free.
    void remove_when_free(const std::filesystem::path& rel) const {
        std::error_code ec;
        if (!wait_until([&] { return std::filesystem::remove_all(path_ / rel, ec), !ec; }))
            throw std::runtime_error("test fixture could not remove " + (path_ / rel).string() + ": " + ec.message());
    }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A folder of the test's own where the program keeps its data: APPDATA on Windows and
// XDG_DATA_HOME elsewhere both point into it.
struct DataHome {
    TempDir tmp;
    ScopedEnv appdata{"APPDATA", path_display(tmp / "appdata")};
    ScopedEnv xdg{"XDG_DATA_HOME", path_display(tmp / "data")};
};

}  // namespace qm::test
