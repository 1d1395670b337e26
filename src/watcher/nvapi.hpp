// The part of NVIDIA's driver interface the vibrance backend uses, declared here from its
// published interface ids and record layout. Everything is reached through the library's
// one export, nvapi_QueryInterface, which maps a 32-bit id to a function address.
#pragma once

#include <cstdint>

namespace qm::nvapi {

// 0 is success; every other value is a failure, printed in decimal.
using NvStatus = std::int32_t;
inline constexpr NvStatus kOk = 0;
inline constexpr NvStatus kEndEnumeration = -7;  // display index past the last display

// Opaque to us; only passed back to the driver.
using DisplayHandle = void*;

inline constexpr std::uint32_t kInitializeId = 0x0150E828;
inline constexpr std::uint32_t kEnumNvidiaDisplayHandleId = 0x9ABDD40D;
inline constexpr std::uint32_t kGetAssociatedNvidiaDisplayNameId = 0x22A78B05;
inline constexpr std::uint32_t kGetDvcInfoId = 0x4085DE45;
inline constexpr std::uint32_t kSetDvcLevelId = 0x172409B4;

inline constexpr std::uint32_t kDisplayNameSize = 64;

// Digital-vibrance information, version 1: the record size in the low 16 bits of the
// version, the record version in the high 16 bits.
struct DvcInfo {
    std::uint32_t version;
    std::int32_t current_level;
    std::int32_t min_level;
    std::int32_t max_level;
};
static_assert(sizeof(DvcInfo) == 16);
inline constexpr std::uint32_t kDvcInfoVersion = sizeof(DvcInfo) | (1u << 16);
static_assert(kDvcInfoVersion == 0x10010);

// x86-64 has a single calling convention, so plain function pointers match the driver's.
using QueryInterfaceFn = void* (*)(std::uint32_t id);
using InitializeFn = NvStatus (*)();
using EnumNvidiaDisplayHandleFn = NvStatus (*)(std::uint32_t index, DisplayHandle* handle);
using GetAssociatedNvidiaDisplayNameFn = NvStatus (*)(DisplayHandle handle, char* name /* kDisplayNameSize bytes */);
using GetDvcInfoFn = NvStatus (*)(DisplayHandle handle, std::uint32_t output_id, DvcInfo* info);
using SetDvcLevelFn = NvStatus (*)(DisplayHandle handle, std::uint32_t output_id, std::int32_t level);

}  // namespace qm::nvapi
