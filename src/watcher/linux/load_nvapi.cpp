#include "watcher/vibrance.hpp"

namespace qm {

// NvAPI is a part of NVIDIA's Windows driver only.
Result<nvapi::QueryInterfaceFn> load_nvapi_query_interface() {
    return Error("digital vibrance is not available on Linux (it needs NVIDIA's Windows driver)");
}

bool vibrance_driver_possible() { return false; }

}  // namespace qm
