// --diagnose with the project's scripted nvapi64.dll in the system folder (one display).
#include <gtest/gtest.h>

#include "diagnose_program.hpp"
#include "fakes/fake_nvapi_dll.hpp"

namespace qm {
namespace {

TEST(DiagnoseFakeDriver, OneDisplay) {
    test::DiagnoseRun run;
    // With no Steam path nothing is written to the registry; the run is skipped only when a real
    // Steam is present.
    test::SteamRegistration no_steam(run, std::nullopt, std::nullopt);
    if (no_steam.skip_reason()) GTEST_SKIP() << *no_steam.skip_reason();
    test::FakeNvapiInSystemFolder installed;
    if (installed.skip_reason()) GTEST_SKIP() << *installed.skip_reason();
    ASSERT_TRUE(installed.status()) << installed.status().error().display();

    test::ProgramRun r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // The output must start with the backend line, then one display line showing percent and raw
    // value within its range, then the foreground line.
    const std::string head = "Vibrance backend: NVIDIA\n  \\\\.\\DISPLAY1  75% (raw 32 in 0..=63)\nForeground: ";
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nSteam: not found\n")) << r.out;
    // Four newlines mean exactly four lines: backend, the single display, foreground and Steam.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    run.expect_settings_untouched();
}

}  // namespace
}  // namespace qm
