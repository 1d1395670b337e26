#include <windows.h>

#include "watcher/vibrance.hpp"

namespace qm {

Result<nvapi::QueryInterfaceFn> load_nvapi_query_interface() {
    // The driver installs the library in the system folder. Searching only there keeps a
    // file of that name planted beside the program (a downloads folder) from being run.
    HMODULE lib = LoadLibraryExW(L"nvapi64.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!lib) return Error("nvapi64.dll not found (no NVIDIA driver installed)");
    FARPROC entry = GetProcAddress(lib, "nvapi_QueryInterface");
    if (!entry) return Error("nvapi_QueryInterface missing");
    return reinterpret_cast<nvapi::QueryInterfaceFn>(reinterpret_cast<void*>(entry));
}

bool vibrance_driver_possible() { return true; }

}  // namespace qm
