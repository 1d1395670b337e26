/*
 * Answers the backend's interface queries with pointers to the functions below. Each call logs to
 * the shared FakeNvapi and takes its answer from there. A display handle is kHandleBase plus the
 * display's index, and display_of turns it back. A handle beyond the current displays vector, such
 * as one left over after the vector shrank, is therefore rejected. The checks copy the driver's
 * preconditions: a zeroed name buffer, a DVC record with its version set and its levels zero, and
 * output id 0.
 */
#include "fakes/fake_nvapi.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace qm::test {

namespace {

// A nonzero base keeps every handle, including display 0's, from being null.
constexpr std::uintptr_t kHandleBase = 0x4e560000;

// Sets *index only when a display is found; callers start it at 0.
FakeNvDisplay* display_of(nvapi::DisplayHandle h, size_t* index) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    auto& displays = fake_nvapi().displays;
    // v < kHandleBase is tested first, so the subtraction cannot wrap.
    if (v < kHandleBase || v - kHandleBase >= displays.size()) return nullptr;
    *index = v - kHandleBase;
    return &displays[*index];
}

void log(std::string line) { fake_nvapi().calls.push_back(std::move(line)); }

nvapi::NvStatus initialize() {
    log("Initialize");
    return fake_nvapi().initialize_status;
}

nvapi::NvStatus enum_display_handle(std::uint32_t index, nvapi::DisplayHandle* handle) {
    log(fmt::format("Enum({})", index));
    FakeNvapi& f = fake_nvapi();
    // Checked before the end of the list, so a failure can be set at any index, even one past the
    // last display.
    if (f.enum_fail_index && *f.enum_fail_index == index) return f.enum_fail_status;
    // Index equal to the display count ends the caller's enumeration loop.
    if (index >= f.displays.size()) return nvapi::kEndEnumeration;
    *handle = reinterpret_cast<nvapi::DisplayHandle>(kHandleBase + index);
    return nvapi::kOk;
}

nvapi::NvStatus get_display_name(nvapi::DisplayHandle h, char* name) {
    size_t i = 0;
    FakeNvDisplay* d = display_of(h, &i);
    if (!d || std::any_of(name, name + nvapi::kDisplayNameSize, [](char c) { return c != 0; })) {
        log("Name rejected");
        return kFakeBadArgument;
    }
    log(fmt::format("Name({})", i));
    if (d->name_status != nvapi::kOk) return d->name_status;
    // The buffer was checked to be all zero, so a name shorter than the buffer stays
    // zero-terminated. One of kDisplayNameSize bytes or more is cut to the buffer with no
    // terminator.
    std::memcpy(name, d->name.data(), std::min<size_t>(d->name.size(), nvapi::kDisplayNameSize));
    return nvapi::kOk;
}

nvapi::NvStatus get_dvc_info(nvapi::DisplayHandle h, std::uint32_t output_id, nvapi::DvcInfo* info) {
    size_t i = 0;
    FakeNvDisplay* d = display_of(h, &i);
    if (!d || output_id != 0) {
        log("GetDVCInfo rejected");
        return kFakeBadArgument;
    }
    if (info->version != nvapi::kDvcInfoVersion || info->current_level != 0 || info->min_level != 0 || info->max_level != 0) {
        log(fmt::format("GetDVCInfo({}) rejected", i));
        return kFakeBadVersion;
    }
    log(fmt::format("GetDVCInfo({})", i));
    // Logged before the status is checked, so failing calls still appear in calls; on failure the
    // record's levels stay zero.
    if (d->dvc_status != nvapi::kOk) return d->dvc_status;
    info->current_level = d->current;
    info->min_level = d->min;
    info->max_level = d->max;
    return nvapi::kOk;
}

nvapi::NvStatus set_dvc_level(nvapi::DisplayHandle h, std::uint32_t output_id, std::int32_t level) {
    size_t i = 0;
    FakeNvDisplay* d = display_of(h, &i);
    if (!d || output_id != 0) {
        log("SetDVCLevel rejected");
        return kFakeBadArgument;
    }
    log(fmt::format("SetDVCLevel({}, {})", i, level));
    // A failing set leaves current unchanged.
    if (d->set_status != nvapi::kOk) return d->set_status;
    d->current = level;
    return nvapi::kOk;
}

}  // namespace

// A function-local static gives one state for the process, built on first use; tests reset it by
// assigning a new FakeNvapi.
FakeNvapi& fake_nvapi() {
    static FakeNvapi state;
    return state;
}

void* fake_nvapi_query_interface(std::uint32_t id) {
    FakeNvapi& f = fake_nvapi();
    // Every query is logged, missing ones too, with its id as eight uppercase hex digits.
    log(fmt::format("Query({:08X})", id));
    // Tested before the switch, so any known interface can be made to answer null.
    if (std::find(f.missing_ids.begin(), f.missing_ids.end(), id) != f.missing_ids.end()) return nullptr;
    switch (id) {
    case nvapi::kInitializeId: return reinterpret_cast<void*>(&initialize);
    case nvapi::kEnumNvidiaDisplayHandleId: return reinterpret_cast<void*>(&enum_display_handle);
    case nvapi::kGetAssociatedNvidiaDisplayNameId: return reinterpret_cast<void*>(&get_display_name);
    case nvapi::kGetDvcInfoId: return reinterpret_cast<void*>(&get_dvc_info);
    case nvapi::kSetDvcLevelId: return reinterpret_cast<void*>(&set_dvc_level);
    default: return nullptr;
    }
}

}  // namespace qm::test
