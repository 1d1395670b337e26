// The program run with --diagnose against temporary Steam and settings folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "diagnose_program.hpp"
#include "support/run_program.hpp"

namespace qm {
namespace {

TEST(DiagnoseProgram, NothingPresent) {
    test::DiagnoseRun run;
    test::ProgramRun r = run.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
#ifndef _WIN32
    // TODO(diagnose): followed by "Steam: not found" once Steam discovery lands.
    EXPECT_EQ(r.out, "Vibrance backend unavailable: nvapi64.dll not found (no NVIDIA driver installed)\n"
                     "Foreground: None\n");
#else
    EXPECT_EQ(r.out.rfind("Vibrance backend unavailable: nvapi64.dll not found (no NVIDIA driver installed)\n", 0), 0u) << r.out;
#endif
    run.expect_settings_untouched();
}

}  // namespace
}  // namespace qm
