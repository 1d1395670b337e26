/*
 * Checks the Windows command-line builders by splitting their output with CommandLineToArgvW. Both
 * quote_argument and command_line must give back exactly the arguments they were given, and
 * Explorer must be named by its full path inside the Windows directory.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/open_command.hpp"

namespace qm {
namespace {

TEST(OpenFolder, ArgumentsAreQuotedForTheRuntimeSplitter) {
    struct Case {
        const wchar_t* arg;
        const wchar_t* quoted;
    };
    for (Case c : {Case{L"C:\\Users\\Zoë\\AppData\\Roaming\\Quellmark", L"\"C:\\Users\\Zoë\\AppData\\Roaming\\Quellmark\""},
                   Case{L"C:\\Program Files (x86)\\Steam\\userdata\\1\\730\\local\\cfg",
                        L"\"C:\\Program Files (x86)\\Steam\\userdata\\1\\730\\local\\cfg\""},
                   Case{L"C:\\", L"\"C:\\\\\""}, Case{L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""}, Case{L"", L"\"\""},
                   Case{L"/select,C:\\x", L"\"/select,C:\\x\""}}) {
        EXPECT_EQ(quote_argument(c.arg), c.quoted) << c.quoted;
        // What the program gets back from its command line is the argument itself.
        std::wstring line = L"x.exe " + quote_argument(c.arg);
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
        ASSERT_EQ(argc, 2);
        EXPECT_EQ(std::wstring(argv[1]), c.arg);
        LocalFree(argv);
    }
}

TEST(CommandLine, SplitsBackIntoTheProgramAndItsArguments) {
    // The arguments include an empty one, embedded quotes, a trailing backslash and UTF-8 text,
    // and each must survive the round trip.
    const std::vector<std::string> args = {"--updated-from=1.2.3", "", "Zo\xc3\xab's \"cfg\"\\", "a b\\"};
    std::wstring line = command_line(std::filesystem::path(L"C:\\Program Files\\Quellmark\\quellmark.exe"), args);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    // The program plus four arguments; the empty one must not vanish.
    ASSERT_EQ(argc, 5) << wide_to_utf8(line);
    EXPECT_EQ(std::wstring(argv[0]), L"C:\\Program Files\\Quellmark\\quellmark.exe");
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(wide_to_utf8(argv[i + 1]), args[i]);
    LocalFree(argv);
}

TEST(OpenFolder, ExplorerByItsFullPath) {
    wchar_t dir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring expected(dir, n);
    // GetWindowsDirectoryW gives no trailing backslash except at a root, so one is added before
    // the file name.
    if (expected.back() != L'\\') expected += L'\\';
    expected += L"explorer.exe";
    EXPECT_EQ(explorer_path(), expected);
    EXPECT_EQ(explorer_command_line(expected, L"D:\\cfg"), L"\"" + expected + L"\" \"D:\\cfg\"");
}

}  // namespace
}  // namespace qm
