/*
 * Tests process lookup by image name, and image paths by process id, against copies of the sleeper
 * helper started under chosen names. NamedProcess owns the started process and kills it and waits
 * for it on destruction, so a name can be checked both while running and after exit. Lookups must
 * match the full file name without regard to letter case, including non-ASCII letters.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <random>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "support/temp_dir.hpp"
#include "win.hpp"

namespace qm {
namespace {

// The test helper that only waits, copied under a chosen file name and started.
class NamedProcess {
public:
    // On any failure pi_ stays all zero, so started() reports false and the destructor does
    // nothing.
    NamedProcess(const std::filesystem::path& dir, const std::wstring& name) : path_(dir / name) {
        auto exe = current_exe_path();
        if (!exe) return;
        if (!CopyFileW((exe->parent_path() / L"qm_test_sleeper.exe").c_str(), path_.c_str(), FALSE)) return;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring cmd = L"\"" + path_.native() + L"\"";
        if (CreateProcessW(path_.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
            CloseHandle(pi_.hThread);
        else
            pi_ = {};
    }
    ~NamedProcess() {
        if (pi_.hProcess) {
            TerminateProcess(pi_.hProcess, 0);
            // The wait of up to 10 s makes the process gone before the caller checks for it again.
            WaitForSingleObject(pi_.hProcess, 10000);
            CloseHandle(pi_.hProcess);
        }
    }
    bool started() const { return pi_.hProcess != nullptr; }
    DWORD pid() const { return pi_.dwProcessId; }

private:
    std::filesystem::path path_;
    PROCESS_INFORMATION pi_{};
};

TEST(ProcessList, FindsTheGameInAnyLetterCase) {
    test::TempDir dir;
    {
        NamedProcess game(dir.path(), L"cs2.exe");
        ASSERT_TRUE(game.started());
        EXPECT_TRUE(is_process_running("cs2.exe"));
        EXPECT_TRUE(is_process_running("CS2.EXE"));
        // A name without its extension does not match, so the whole file name is compared.
        EXPECT_FALSE(is_process_running("cs2"));

        auto image = process_image_path(game.pid());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(file_name_text(*image), "cs2.exe");
    }
    // The destructor has killed and waited for the process, so the name is no longer listed.
    EXPECT_FALSE(is_process_running("cs2.exe"));
}

TEST(ProcessList, NonAsciiNamesAreLowerCasedByUnicode) {
    test::TempDir dir;
    std::random_device rd;
    // "ÉCRAN-<n>.exe" started, asked for in lower case.
    std::wstring tag = std::to_wstring(rd() % 1000000);
    NamedProcess p(dir.path(), L"\u00c9CRAN-" + tag + L".EXE");
    ASSERT_TRUE(p.started());
    EXPECT_TRUE(is_process_running("\xc3\xa9" "cran-" + wide_to_utf8(tag) + ".exe"));
}

TEST(ProcessList, ImagePathOfThisProcessAndOfNone) {
    auto own = process_image_path(GetCurrentProcessId());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(file_name_text(*own), "quellmark_tests.exe");
    // Process id 0 has no image path, so this yields nullopt.
    EXPECT_EQ(process_image_path(0), std::nullopt);
}

}  // namespace
}  // namespace qm
