// A file's bytes mapped read-only. Its pages are read when first touched and only those
// count as the process's memory: for large files of which little is read (fonts).
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace qm {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
    MappedFile& operator=(MappedFile&& o) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // An empty file maps to no bytes.
    static Result<MappedFile> open(const std::filesystem::path& p);

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }
    bool empty() const { return size_ == 0; }

private:
    void unmap();
    const void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace qm
