/*
 * Tests FirewallRunner on Linux with its interpreter set to a shell script written for each case.
 * read_firewall_rules collects location codes from the listed rule names. apply_firewall_rules
 * writes the firewall script into temp_dir and runs the interpreter with -EncodedCommand, whose
 * decoded text is firewall_launcher's command that checks the file's SHA-256 before running it.
 * After success, a failing exit code, a timeout or a failed start the file is gone, and a process
 * still running at the timeout is reaped later.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/text.hpp"
#include "servers/server_picker.hpp"
#include "core/encoding.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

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

// Turns an -EncodedCommand argument back into text: Base64 to bytes, each byte pair to one UTF-16
// unit, then UTF-8. Bad Base64 or an odd byte count gives a marker that matches no command.
std::string decode_command(const std::string& b64) {
    auto bytes = base64_decode(b64);
    if (!bytes || bytes->size() % 2) return "<not UTF-16LE Base64>";
    std::u16string units;
    // The first byte of a pair is the low half, so bytes 0x41 0x00 give the unit 0x0041.
    for (size_t i = 0; i < bytes->size(); i += 2)
        units += char16_t(uint8_t((*bytes)[i]) | uint8_t((*bytes)[i + 1]) << 8);
    return utf16_to_utf8(units);
}

TEST_F(FirewallRunnerTest, ApplyPassesAVerifyingCommandAndNeverLeavesTheScript) {
    const auto script_path = tmp / "temp" / "quellmark_servers.ps1";
    // The arguments no longer name the file, so the script copies the fixed script path while it
    // runs.
    stub("cp \"" + script_path.string() + "\" \"" + (tmp / "seen.ps1").string() + "\"\nexit 0\n");
    // A non-ASCII description checks that the copied file equals the generated script byte for
    // byte.
    std::vector<RelayLocation> locs = {{"fra", "Frankfurt \xC3\x92", {{1, 2, 3, 4}}, Region::Europe}};
    auto st = apply_firewall_rules(runner, locs);
    ASSERT_TRUE(st) << st.error().display();
    const std::string script = *firewall_script(locs);
    EXPECT_EQ(tmp.read("seen.ps1"), script);
    EXPECT_FALSE(std::filesystem::exists(script_path));

    // The elevated side gets no file name to run, only a command that checks the file's hash.
    const std::string args = tmp.read("args");
    const std::string head = "-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-WindowStyle\nHidden\n-EncodedCommand\n";
    ASSERT_TRUE(args.starts_with(head)) << args;
    // The encoded argument follows the head and ends with the newline the script wrote after it,
    // hence the one byte less.
    const std::string command = decode_command(args.substr(head.size(), args.size() - head.size() - 1));
    EXPECT_EQ(command, firewall_launcher(script_path, script));
    EXPECT_NE(command.find(hex_encode(sha256_bytes(script))), std::string::npos) << command;
    EXPECT_NE(command.find("ReadAllBytes"), std::string::npos) << command;

    stub("exit 4\n");
    st = apply_firewall_rules(runner, {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().display(), "firewall update failed (exit code 4)");
    EXPECT_FALSE(std::filesystem::exists(script_path));

    // The script records its process id, then outlives the 100 ms timeout.
    stub("echo $$ > \"" + (tmp / "pid").string() + "\"\nsleep 0.5\n");
    runner.apply_timeout = std::chrono::milliseconds(100);
    st = apply_firewall_rules(runner, {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().display(), "timed out waiting for the firewall update");
    EXPECT_FALSE(std::filesystem::exists(script_path));
    // The late program is reaped once it ends: no zombie stays behind.
    // The stub may not have written its number yet when the wait ran out.
    std::string pid;
    // Polls until the pid file holds only digits.
    ASSERT_TRUE(test::wait_until([&] {
        pid = std::string(trim(tmp.read("pid")));
        return !pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos;
    })) << pid;
    // The /proc entry disappears only once the process has ended and been waited for, so an entry
    // that stays means a zombie.
    const std::string proc = "/proc/" + pid;
    EXPECT_TRUE(test::wait_until([&] { return !std::filesystem::exists(proc); })) << proc << " was not reaped";

    // Elevation that never starts leaves nothing behind either.
    runner.interpreter = tmp / "missing";
    st = apply_firewall_rules(runner, {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().display(), "could not start the elevated process");
    EXPECT_FALSE(std::filesystem::exists(script_path));

    // A temp_dir that does not exist makes writing the script fail.
    runner.temp_dir = tmp / "no" / "such";
    st = apply_firewall_rules(runner, {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().outer(), "writing firewall script");
}

}  // namespace
}  // namespace qm
