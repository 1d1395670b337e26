#include <gtest/gtest.h>

#include <chrono>

#include "servers/platform.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

// Only a declined consent prompt is told as a refusal: a program that is not there is named,
// with the system's reason.
TEST(ElevatedRun, AMissingProgramIsNamedNotTakenForARefusal) {
    test::TempDir tmp;
    const std::filesystem::path missing = tmp / "bin" / "powershell.exe";
    auto r = picker_platform::run_elevated(missing, {"-NoProfile"}, std::chrono::seconds(30));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outer(), "could not start " + path_display(missing) + " as administrator");
    EXPECT_TRUE(r.error().is_not_found()) << r.error().display();
    EXPECT_EQ(r.error().display().find("not granted"), std::string::npos) << r.error().display();
}

}  // namespace
}  // namespace qm
