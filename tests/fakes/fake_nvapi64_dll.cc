// The scripted driver built as nvapi64.dll (cmake/extra/vibrance.cmake), for tests of the
// real loader under Wine. Not part of the test binary (hence .cc): it scripts one display.
#include "fakes/fake_nvapi.hpp"

extern "C" __declspec(dllexport) void* nvapi_QueryInterface(std::uint32_t id) {
    static const bool scripted = [] {
        qm::test::fake_nvapi().displays.push_back(qm::test::fake_display("\\\\.\\DISPLAY1", 32, 0, 63));
        return true;
    }();
    (void)scripted;
    return qm::test::fake_nvapi_query_interface(id);
}
