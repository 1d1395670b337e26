/*
 * Releases the mapping on destruction, and before a move-assignment takes over the other's bytes,
 * leaving that one empty.
 */
#include "core/mapped_file.hpp"

#include <utility>

namespace qm {

MappedFile::~MappedFile() { unmap(); }

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
    if (this != &o) {
        unmap();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

}  // namespace qm
