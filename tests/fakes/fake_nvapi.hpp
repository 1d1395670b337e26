// A scripted stand-in for NVIDIA's driver interface: displays, levels and the status of
// every call are set by the test, and every call is logged. The backend reaches it through
// fake_nvapi_query_interface exactly as it reaches the driver through nvapi_QueryInterface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "watcher/nvapi.hpp"

namespace qm::test {

struct FakeNvDisplay {
    // Bytes written into the 64-byte name buffer; 64 bytes or more leave no terminating zero.
    std::string name;
    std::int32_t current = 0;
    std::int32_t min = 0;
    std::int32_t max = 63;
    nvapi::NvStatus name_status = 0;  // GetAssociatedNvidiaDisplayName
    nvapi::NvStatus dvc_status = 0;   // GetDVCInfo
    nvapi::NvStatus set_status = 0;   // SetDVCLevel
};

inline FakeNvDisplay fake_display(std::string name, std::int32_t current = 0, std::int32_t min = 0, std::int32_t max = 63) {
    FakeNvDisplay d;
    d.name = std::move(name);
    d.current = current;
    d.min = min;
    d.max = max;
    return d;
}

struct FakeNvapi {
    std::vector<FakeNvDisplay> displays;
    nvapi::NvStatus initialize_status = 0;
    // Enumeration answers `enum_fail_status` at this index instead of a handle.
    std::optional<std::uint32_t> enum_fail_index;
    nvapi::NvStatus enum_fail_status = -1;
    // Interface ids the fake answers with null.
    std::vector<std::uint32_t> missing_ids;
    // "Query(0150E828)", "Initialize", "Enum(0)", "Name(0)", "GetDVCInfo(0)", "SetDVCLevel(0, 32)";
    // the number is the display's index. Calls the real driver would reject (a stale
    // handle, a buffer not zeroed, a wrong record version or output id) are logged with
    // " rejected" and answered with a failure status.
    std::vector<std::string> calls;
};

// Statuses the fake answers to malformed calls.
inline constexpr nvapi::NvStatus kFakeBadArgument = -5;
inline constexpr nvapi::NvStatus kFakeBadVersion = -9;

// The one scripted driver of the process.
FakeNvapi& fake_nvapi();
void* fake_nvapi_query_interface(std::uint32_t id);

}  // namespace qm::test
