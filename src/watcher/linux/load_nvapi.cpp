#include "watcher/vibrance.hpp"

namespace qm {

// There is no NvAPI outside Windows.
Result<nvapi::QueryInterfaceFn> load_nvapi_query_interface() {
    return Error("nvapi64.dll not found (no NVIDIA driver installed)");
}

}  // namespace qm
