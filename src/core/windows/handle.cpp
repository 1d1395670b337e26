/*
 * Writes every byte of a buffer to a Win32 handle, stopping at the first failed write and
 * returning its error.
 */
#include <windows.h>

#include "core/handle.hpp"

namespace qm {

Status write_all(HANDLE h, std::string_view bytes) {
    const char* d = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // Each call asks for at most 1 GiB so the count fits a DWORD; a 3 GiB buffer takes at
        // least three calls.
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!WriteFile(h, d, chunk, &put, nullptr)) return Error::last_os();
        d += put;
        left -= put;
    }
    return {};
}

}  // namespace qm
