// Digital vibrance of the displays, through NVIDIA's driver interface. The rest of the
// program works in percent from 50 (a display's lowest level, the driver's default) to 100
// (its highest).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "nvapi.hpp"

namespace qm {

struct DisplayLevel {
    std::string name;
    std::int32_t current = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;

    bool operator==(const DisplayLevel&) const = default;
};

class VibranceBackend {
public:
    virtual std::string name() const = 0;
    // Enumerates the displays anew; the list replaces the previous one.
    virtual Status refresh_displays() = 0;
    // One entry per display of the last refresh, in enumeration order.
    virtual Result<std::vector<DisplayLevel>> read_levels() = 0;
    // `display_name` is compared ignoring ASCII letter case.
    virtual Status set_level(std::string_view display_name, std::uint8_t percent) = 0;

    virtual ~VibranceBackend() = default;
};

struct NvDisplay {
    std::string name;
    nvapi::DisplayHandle handle = nullptr;
};

std::string nvapi_backend_name();

class NvapiBackend final : public VibranceBackend {
public:
    NvapiBackend(nvapi::EnumNvidiaDisplayHandleFn enum_display_handle, nvapi::GetAssociatedNvidiaDisplayNameFn get_display_name,
                 nvapi::GetDvcInfoFn get_dvc_info, nvapi::SetDvcLevelFn set_dvc_level);

    std::string name() const override { return nvapi_backend_name(); }
    Status refresh_displays() override;
    Result<std::vector<DisplayLevel>> read_levels() override;
    Status set_level(std::string_view display_name, std::uint8_t percent) override;

    const std::vector<NvDisplay>& displays() const { return nv_displays; }

private:
    std::vector<NvDisplay> nv_displays;
    nvapi::EnumNvidiaDisplayHandleFn enum_display_handle;
    nvapi::GetAssociatedNvidiaDisplayNameFn get_display_name;
    nvapi::GetDvcInfoFn get_dvc_info;
    nvapi::SetDvcLevelFn set_dvc_level;
};

// Loads the driver library and returns its nvapi_QueryInterface (platform code). The
// library stays loaded until the process ends.
Result<nvapi::QueryInterfaceFn> load_nvapi_query_interface();
// Whether the system can have the driver at all (Windows only); elsewhere nothing is opened
// and the Visuals page says so plainly, not as a failure.
bool vibrance_driver_possible();

// Resolves the functions through `query_interface`, initialises the interface and lists
// the displays. The same path serves the driver and the test fakes.
Result<NvapiBackend> open_nvapi_with(nvapi::QueryInterfaceFn query_interface);

Result<NvapiBackend> open_nvapi();
Result<std::unique_ptr<VibranceBackend>> open_vibrance_backend();

// The percent a level is set to: the asked one limited to 50..100.
std::uint8_t applied_percent(std::uint8_t percent);
// Percent (limited to 50..100) to a level between `min` and `max`.
std::int32_t percent_to_level(std::uint8_t percent, std::int32_t min, std::int32_t max);
// A display's current level as a percent in 50..100; 50 when its range is empty.
std::uint8_t level_to_percent(const DisplayLevel& level);

}  // namespace qm
