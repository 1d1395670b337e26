// --diagnose with the project's scripted nvapi64.dll in the system folder (one display).
#include <gtest/gtest.h>

#include "diagnose_program.hpp"
#include "fakes/fake_nvapi_dll.hpp"

namespace qm {
namespace {

TEST(DiagnoseProgram, FakeDriverWithOneDisplay) {
    test::FakeNvapiInSystemFolder installed;
    if (installed.skip_reason()) GTEST_SKIP() << *installed.skip_reason();
    ASSERT_TRUE(installed.status()) << installed.status().error().display();

    test::DiagnoseRun run;
    test::ProgramRun r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Vibrance backend: NVIDIA\n  \\\\.\\DISPLAY1  75% (raw 32 in 0..=63)\n", 0), 0u) << r.out;
    run.expect_settings_untouched();
}

}  // namespace
}  // namespace qm
