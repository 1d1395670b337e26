/*
 * Tests FirewallRunner on Linux with its interpreter set to a shell script written into a temp
 * directory. read_firewall_rules runs a listing command and turns the rule names it prints into a
 * set of location codes. apply_firewall_rules writes the generated firewall script into temp_dir,
 * runs it with -File, deletes it after a finished run, and turns an exit code, a timeout or a
 * failed write into an error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "server_picker.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

// A stand-in interpreter: records its arguments and the script it was given, prints a
// listing and exits with a chosen code.
class FirewallRunnerTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    FirewallRunner runner;

    // Writes an executable script that saves each argument on its own line in the file args and
    // then runs body, points the runner at it and creates temp_dir.
    void stub(const std::string& body) {
        const auto p = tmp.write("bin/powershell", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                       (tmp / "args").string() + "\"\n" + body);
        ::chmod(p.c_str(), 0755);
        runner.interpreter = p;
        runner.temp_dir = tmp / "temp";
        std::filesystem::create_directories(runner.temp_dir);
    }
};

TEST_F(FirewallRunnerTest, ReadingListsTheProgramsRules) {
    // The listing has a CRLF line and a repeated code; neither the stderr text nor exit code 3
    // makes the read fail.
    stub("printf 'Quellmark block sto\\r\\nQuellmark block ams\\nQuellmark block sto\\n'\necho oops >&2\nexit 3\n");
    auto set = read_firewall_rules(runner);
    ASSERT_TRUE(set) << set.error().display();
    EXPECT_EQ(*set, (std::set<std::string>{"ams", "sto"}));
    EXPECT_EQ(tmp.read("args"),
              "-NoProfile\n-NonInteractive\n-Command\nGet-NetFirewallRule -DisplayName 'Quellmark block *' -ErrorAction "
              "SilentlyContinue | ForEach-Object { $_.DisplayName }\n");

    // A missing interpreter gives a not-found error whose outer context is running PowerShell.
    runner.interpreter = tmp / "missing";
    set = read_firewall_rules(runner);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().outer(), "running PowerShell");
    EXPECT_TRUE(set.error().is_not_found());

    runner.interpreter.clear();  // the system default here
    EXPECT_EQ(read_firewall_rules(runner).error().outer(), "running PowerShell");
}

TEST_F(FirewallRunnerTest, ApplyRunsTheScriptAndReportsTheExitCode) {
    // $8 is the argument after -File, the script path, so the script copies the file it was given.
    stub("cp \"$8\" \"" + (tmp / "seen.ps1").string() + "\"\nexit 0\n");
    std::vector<RelayLocation> locs = {{"fra", "Frankfurt", {{1, 2, 3, 4}}, Region::Europe}};
    auto st = apply_firewall_rules(runner, locs);
    ASSERT_TRUE(st) << st.error().display();
    EXPECT_EQ(tmp.read("seen.ps1"), *firewall_script(locs));
    EXPECT_FALSE(std::filesystem::exists(runner.temp_dir / "quellmark_servers.ps1"));  // deleted after the run
    EXPECT_EQ(tmp.read("args"), "-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-WindowStyle\nHidden\n-File\n" +
                                    (runner.temp_dir / "quellmark_servers.ps1").string() + "\n");

    stub("exit 4\n");
    st = apply_firewall_rules(runner, {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().display(), "firewall update failed (exit code 4)");

    // The script sleeps 5 s against a 100 ms timeout, so the wait runs out first.
    stub("sleep 5\n");
    runner.apply_timeout = std::chrono::milliseconds(100);
    st = apply_firewall_rules(runner, {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().display(), "timed out waiting for the firewall update");
    EXPECT_TRUE(std::filesystem::exists(runner.temp_dir / "quellmark_servers.ps1"));  // left for the next apply

    // A temp_dir that does not exist makes writing the script fail.
    runner.temp_dir = tmp / "no" / "such";
    st = apply_firewall_rules(runner, {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().outer(), "writing firewall script");
}

}  // namespace
}  // namespace qm
