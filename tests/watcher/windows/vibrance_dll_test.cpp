// The real loader against the project's scripted nvapi64.dll (run under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "fakes/fake_nvapi_dll.hpp"
#include "watcher/vibrance.hpp"

namespace qm {
namespace {

// The fake stands beside the test binary first, so the check below shows that a copy in the
// program's own folder is not loaded.
TEST(NvapiDll, LoadsOnlyFromTheSystemFolder) {
    auto fake = test::fake_nvapi_dll_path();
    ASSERT_TRUE(fake) << fake.error().display();
    ASSERT_TRUE(path_exists(*fake)) << path_display(*fake);

    // This holds before any DLL is installed, so it does not depend on nvapi64.dll being found.
    EXPECT_TRUE(vibrance_driver_possible());
    // The fake lies beside this program, which must not be enough to load it.
    auto none = open_nvapi();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "nvapi64.dll not found (no NVIDIA driver installed)");

    {
        // The inner block bounds the lifetime of installed, so every load below happens while it
        // exists.
        test::FakeNvapiInSystemFolder installed;
        if (installed.skip_reason()) GTEST_SKIP() << *installed.skip_reason();
        ASSERT_TRUE(installed.status()) << installed.status().error().display();

        auto b = open_nvapi();
        ASSERT_TRUE(b) << b.error().display();
        EXPECT_EQ(b->name(), "NVIDIA");
        auto levels = b->read_levels();
        ASSERT_TRUE(levels) << levels.error().display();
        ASSERT_EQ(levels->size(), 1u);
        EXPECT_EQ((*levels)[0], (DisplayLevel{"\\\\.\\DISPLAY1", 32, 0, 63}));

        // The name is given in lower case yet still reaches DISPLAY1, and asking for 100 leaves
        // the raw value at 63, the top of the reported 0..63 range.
        ASSERT_TRUE(b->set_level("\\\\.\\display1", 100));
        levels = b->read_levels();
        ASSERT_TRUE(levels);
        EXPECT_EQ((*levels)[0].current, 63);

        // The generic opener hands back a boxed backend, hence the double dereference, and picks
        // NVIDIA here.
        auto boxed = open_vibrance_backend();
        ASSERT_TRUE(boxed) << boxed.error().display();
        EXPECT_EQ((*boxed)->name(), "NVIDIA");
    }
}

}  // namespace
}  // namespace qm
