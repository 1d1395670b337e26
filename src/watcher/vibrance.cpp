/*
 * Turns the driver's raw functions into a VibranceBackend and converts between the program's
 * 50..100 percent and a display's raw level. open_nvapi_with resolves each function by id,
 * initialises the driver and takes a first list of displays. NvapiBackend keeps that list of names
 * and handles, and read_levels and set_level work only on the displays it holds, so a display
 * reaches them only after refresh_displays has listed it. Each driver call returns a status, and
 * any value other than success becomes an Error carrying that number.
 */
#include "vibrance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/text.hpp"

namespace qm {

namespace {

Error not_available(const char* short_name) { return Error(fmt::format("NvAPI function {} not available", short_name)); }

// The text before the first zero byte, with invalid UTF-8 replaced; no zero byte at all
// means the driver left no usable name.
std::string name_from_buffer(const std::array<char, nvapi::kDisplayNameSize>& buf) {
    // memchr searches only the 64 bytes of the buffer, so a name that fills all 64 with no
    // terminator comes back empty.
    const char* end = static_cast<const char*>(std::memchr(buf.data(), 0, buf.size()));
    if (!end) return {};
    return to_valid_utf8(std::string_view(buf.data(), static_cast<size_t>(end - buf.data())));
}

// The version field tells the driver which record layout it is filling; the three levels start at
// zero.
nvapi::DvcInfo empty_dvc_info() { return nvapi::DvcInfo{nvapi::kDvcInfoVersion, 0, 0, 0}; }

// Nearest integer, halves away from zero, saturated to 64 bits; not-a-number gives 0.
std::int64_t round_saturate(float x) {
    if (std::isnan(x)) return 0;
    float r = std::round(x);
    // 2^63 is exactly representable as a float while the int64 maximum is not, so the upper test
    // uses >= on 2^63. Converting a float beyond the int64 range is undefined, which is why both
    // ends saturate before the cast; -2^63 itself is valid, so only values strictly below it
    // saturate.
    if (r >= 9223372036854775808.0f) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace

std::string nvapi_backend_name() { return "NVIDIA"; }

NvapiBackend::NvapiBackend(nvapi::EnumNvidiaDisplayHandleFn enum_display_handle_,
                           nvapi::GetAssociatedNvidiaDisplayNameFn get_display_name_, nvapi::GetDvcInfoFn get_dvc_info_,
                           nvapi::SetDvcLevelFn set_dvc_level_)
    : enum_display_handle(enum_display_handle_),
      get_display_name(get_display_name_),
      get_dvc_info(get_dvc_info_),
      set_dvc_level(set_dvc_level_) {}

// The list is cleared first and then filled in index order until the driver reports the end of
// enumeration. On any other failure it keeps the displays found before the failing index. Skipped
// displays mean positions in the list need not match driver indices.
Status NvapiBackend::refresh_displays() {
    nv_displays.clear();
    for (std::uint32_t index = 0;; ++index) {
        nvapi::DisplayHandle handle = nullptr;
        nvapi::NvStatus st = enum_display_handle(index, &handle);
        if (st == nvapi::kEndEnumeration) return {};
        if (st != nvapi::kOk) return Error(fmt::format("NvAPI_EnumNvidiaDisplayHandle failed ({})", st));
        std::array<char, nvapi::kDisplayNameSize> buf{};
        // A display whose name can't be read can't be matched to a monitor either.
        if (get_display_name(handle, buf.data()) != nvapi::kOk) continue;
        nv_displays.push_back(NvDisplay{name_from_buffer(buf), handle});
    }
}

// Reads output 0 of each listed display. One failure discards every level read so far, so callers
// get all displays or none.
Result<std::vector<DisplayLevel>> NvapiBackend::read_levels() {
    std::vector<DisplayLevel> out;
    out.reserve(nv_displays.size());
    for (const NvDisplay& d : nv_displays) {
        nvapi::DvcInfo info = empty_dvc_info();
        nvapi::NvStatus st = get_dvc_info(d.handle, 0, &info);
        if (st != nvapi::kOk) return Error(fmt::format("NvAPI_GetDVCInfo failed ({})", st));
        out.push_back(DisplayLevel{d.name, info.current_level, info.min_level, info.max_level});
    }
    return out;
}

// The level is read again on each call, so the range comes from the driver rather than from an
// earlier read. Example: 75 % with min 0 and max 63 gives fraction 0.5 and round(31.5) = 32; if
// the display is already at 32, nothing is written.
Status NvapiBackend::set_level(std::string_view display_name, std::uint8_t percent) {
    auto it = std::find_if(nv_displays.begin(), nv_displays.end(),
                           [&](const NvDisplay& d) { return ascii_iequals(d.name, display_name); });
    if (it == nv_displays.end()) return Error(fmt::format("{} is not driven by the NVIDIA GPU", display_name));
    nvapi::DvcInfo info = empty_dvc_info();
    nvapi::NvStatus st = get_dvc_info(it->handle, 0, &info);
    if (st != nvapi::kOk) return Error(fmt::format("NvAPI_GetDVCInfo failed ({})", st));
    std::int32_t target = percent_to_level(percent, info.min_level, info.max_level);
    // Repeating a percentage costs one read and no write.
    if (target == info.current_level) return {};
    st = set_dvc_level(it->handle, 0, target);
    if (st != nvapi::kOk) return Error(fmt::format("NvAPI_SetDVCLevel failed ({})", st));
    return {};
}

// Initialize is resolved and run before the other four functions are looked up, and each missing
// function stops the open with an error naming it. The backend is returned only after a successful
// first refresh, so it never starts with an unread display list.
Result<NvapiBackend> open_nvapi_with(nvapi::QueryInterfaceFn query_interface) {
    auto initialize = reinterpret_cast<nvapi::InitializeFn>(query_interface(nvapi::kInitializeId));
    if (!initialize) return not_available("Initialize");
    nvapi::NvStatus st = initialize();
    if (st != nvapi::kOk) return Error(fmt::format("NvAPI_Initialize failed ({})", st));

    auto enum_display_handle =
        reinterpret_cast<nvapi::EnumNvidiaDisplayHandleFn>(query_interface(nvapi::kEnumNvidiaDisplayHandleId));
    if (!enum_display_handle) return not_available("EnumNvidiaDisplayHandle");
    auto get_display_name =
        reinterpret_cast<nvapi::GetAssociatedNvidiaDisplayNameFn>(query_interface(nvapi::kGetAssociatedNvidiaDisplayNameId));
    if (!get_display_name) return not_available("GetAssociatedNvidiaDisplayName");
    auto get_dvc_info = reinterpret_cast<nvapi::GetDvcInfoFn>(query_interface(nvapi::kGetDvcInfoId));
    if (!get_dvc_info) return not_available("GetDVCInfo");
    auto set_dvc_level = reinterpret_cast<nvapi::SetDvcLevelFn>(query_interface(nvapi::kSetDvcLevelId));
    if (!set_dvc_level) return not_available("SetDVCLevel");

    NvapiBackend backend(enum_display_handle, get_display_name, get_dvc_info, set_dvc_level);
    QM_TRY_VOID(backend.refresh_displays());
    return backend;
}

Result<NvapiBackend> open_nvapi() {
    nvapi::QueryInterfaceFn query_interface = QM_TRY(load_nvapi_query_interface());
    return open_nvapi_with(query_interface);
}

Result<std::unique_ptr<VibranceBackend>> open_vibrance_backend() {
    NvapiBackend backend = QM_TRY(open_nvapi());
    return std::unique_ptr<VibranceBackend>(std::make_unique<NvapiBackend>(std::move(backend)));
}

// Differences and the offset are taken in 64 bits: a display's range may span the whole
// 32-bit range, and its end must still be reachable.
std::uint8_t applied_percent(std::uint8_t percent) { return std::clamp<std::uint8_t>(percent, 50, 100); }

// Example with a full 32-bit range: 100 % gives fraction 1, the span 4294967295 becomes the float
// 4294967296, and min plus that is 2147483648, one past max, which the final clamp pulls back to
// 2147483647. Taking the bounds from std::min and std::max also keeps a reversed range, with min
// above max, between its two ends.
std::int32_t percent_to_level(std::uint8_t percent, std::int32_t min, std::int32_t max) {
    std::uint8_t p = applied_percent(percent);
    float fraction = static_cast<float>(p - 50) / 50.0f;
    float span = static_cast<float>(std::int64_t{max} - std::int64_t{min});
    std::int64_t level = std::int64_t{min} + round_saturate(span * fraction);
    // Single precision can round a wide span past its end; stay inside the display's range.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(level, std::min(min, max), std::max(min, max)));
}

// Inverse of percent_to_level: current 50 in 0..100 gives 50/100 * 50 + 50 = 75. An empty or
// reversed range gives 50, and a current level outside the range is clamped into 50..100.
std::uint8_t level_to_percent(const DisplayLevel& level) {
    std::int64_t span = std::int64_t{level.max} - std::int64_t{level.min};
    if (span <= 0) return 50;
    float x = static_cast<float>(std::int64_t{level.current} - std::int64_t{level.min}) / static_cast<float>(span) * 50.0f +
              50.0f;
    return static_cast<std::uint8_t>(std::clamp(std::round(x), 50.0f, 100.0f));
}

}  // namespace qm
