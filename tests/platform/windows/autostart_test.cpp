/*
 * Tests Windows autostart through the current user's Run key. reg_query reads values back through
 * the system's reg.exe, apart from the code under test. The fixture saves and deletes the
 * Quellmark and Fernhollow values before each test and puts them back afterwards. The tests switch
 * autostart on and off, check what happens to the former name's value and to non-text values, and
 * check the legacy rewrite at start. A last test checks that data sealed with other entropy, or
 * none, does not unprotect.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <wincrypt.h>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "support/run_program.hpp"
#include "platform/system.hpp"

namespace qm {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// `reg query` of one value of the Run key: its "TYPE    data" part, or none when missing.
std::optional<std::string> reg_query(const std::wstring& name) {
    wchar_t sys[MAX_PATH];
    // reg.exe is run from the system directory rather than found through PATH.
    GetSystemDirectoryW(sys, MAX_PATH);
    auto run = test::run_program(std::filesystem::path(sys) / L"reg.exe",
                                 {"query", "HKCU\\" + wide_to_utf8(kRunKey), "/v", wide_to_utf8(name)});
    // reg exits with a non-zero code when the value is missing, which gives none here.
    if (run.exit_code != 0) return std::nullopt;
    const std::string* out = &run.out;
    std::string key = wide_to_utf8(name);
    size_t line_start = 0;
    while (line_start < out->size()) {
        size_t end = out->find('\n', line_start);
        if (end == std::string::npos) end = out->size();
        std::string line = out->substr(line_start, end - line_start);
        line_start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        std::string_view rest = trim(line);
        // Matching "name " rather than "name" skips values whose names only begin with it.
        if (!rest.starts_with(key + " ")) continue;
        rest = trim(rest.substr(key.size()));
        // "REG_SZ    data": type, then the data after the run of blanks.
        size_t gap = rest.find("    ");
        if (gap == std::string_view::npos) return std::string(rest);
        // Collapses the line to "TYPE data", e.g. "REG_DWORD    0x1" becomes "REG_DWORD 0x1".
        return std::string(rest.substr(0, gap)) + " " + std::string(trim(rest.substr(gap)));
    }
    return std::nullopt;
}

// Keeps the Run key's values of this program and its former name as they were.
class WindowsAutostart : public ::testing::Test {
protected:
    struct Saved {
        std::wstring name;
        // Stays false when the value was missing or could not be read; TearDown then restores
        // nothing for it.
        bool present = false;
        DWORD type = 0;
        std::string data;
    };

    void SetUp() override {
        HKEY key = nullptr;
        // Creates the key when missing, so the tests also run on a profile without one.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const wchar_t* name : {L"Quellmark", L"Fernhollow"}) {
            Saved s{name};
            DWORD size = 0;
            // The first call passes no buffer and only learns the type and size; the second reads
            // the raw bytes into data.
            if (RegQueryValueExW(key, name, nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
                s.data.resize(size);
                s.present = RegQueryValueExW(key, name, nullptr, &s.type, reinterpret_cast<BYTE*>(s.data.data()),
                                             &size) == ERROR_SUCCESS;
            }
            // Deleted so that each test starts with neither value present.
            RegDeleteValueW(key, name);
            saved_.push_back(s);
        }
        RegCloseKey(key);
    }
    void TearDown() override {
        HKEY key = nullptr;
        // If the key cannot be opened, nothing is restored.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        for (const Saved& s : saved_) {
            // Drops whatever the test left, then writes back the saved bytes with their original
            // type.
            RegDeleteValueW(key, s.name.c_str());
            if (s.present)
                RegSetValueExW(key, s.name.c_str(), 0, s.type, reinterpret_cast<const BYTE*>(s.data.data()),
                               static_cast<DWORD>(s.data.size()));
        }
        RegCloseKey(key);
    }

    static void set_text(const wchar_t* name, const std::wstring& text) {
        // The size includes the terminating null, e.g. 5 characters give 12 bytes.
        set_raw(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    static void set_dword(const wchar_t* name, DWORD v) { set_raw(name, REG_DWORD, &v, sizeof v); }
    static void set_raw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Matches reg_query's "TYPE data" form for the command set_autostart writes.
    static std::string expected_value() { return "REG_SZ " + autostart_command(path_display(*current_exe_path())); }

    std::vector<Saved> saved_;
};

TEST_F(WindowsAutostart, SwitchesTheRunValueOnAndOff) {
    // Off at the start because SetUp deleted the value.
    EXPECT_FALSE(autostart_enabled());
    ASSERT_TRUE(set_autostart(true).ok());
    EXPECT_TRUE(autostart_enabled());
    EXPECT_EQ(reg_query(L"Quellmark"), expected_value());
    ASSERT_TRUE(set_autostart(true).ok()) << "twice is fine";
    EXPECT_EQ(reg_query(L"Quellmark"), expected_value());

    ASSERT_TRUE(set_autostart(false).ok());
    EXPECT_FALSE(autostart_enabled());
    // Turning autostart off deletes the value outright, so reg finds nothing.
    EXPECT_EQ(reg_query(L"Quellmark"), std::nullopt);
    ASSERT_TRUE(set_autostart(false).ok()) << "off when already off";
}

TEST_F(WindowsAutostart, FormerValueGoesEitherWay) {
    set_text(L"Fernhollow", L"\"C:\\Old\\fernhollow.exe\" --minimized");
    ASSERT_TRUE(reg_query(L"Fernhollow").has_value());
    ASSERT_TRUE(set_autostart(false).ok());
    // Turning it off also removes the value under the former name.
    EXPECT_EQ(reg_query(L"Fernhollow"), std::nullopt);
    EXPECT_EQ(reg_query(L"Quellmark"), std::nullopt);

    set_text(L"Fernhollow", L"\"C:\\Old\\fernhollow.exe\" --minimized");
    ASSERT_TRUE(set_autostart(true).ok());
    // Turning it on replaces the former name's value with the current one.
    EXPECT_EQ(reg_query(L"Fernhollow"), std::nullopt);
    EXPECT_EQ(reg_query(L"Quellmark"), expected_value());
}

TEST_F(WindowsAutostart, NonTextValueReadsAsOff) {
    // A DWORD under the program's name does not count as on, and off leaves it in place; on
    // overwrites it with text.
    set_dword(L"Quellmark", 1);
    EXPECT_FALSE(autostart_enabled());
    ASSERT_TRUE(set_autostart(false).ok());
    EXPECT_EQ(reg_query(L"Quellmark"), "REG_DWORD 0x1") << "off deletes nothing";
    ASSERT_TRUE(set_autostart(true).ok());
    EXPECT_EQ(reg_query(L"Quellmark"), expected_value());
}

TEST_F(WindowsAutostart, LegacyTextValueIsRewrittenAtStart) {
    // With neither value present, the rewrite creates nothing.
    rewrite_legacy_autostart();
    EXPECT_EQ(reg_query(L"Quellmark"), std::nullopt) << "nothing to rewrite";

    set_text(L"Fernhollow", L"\"C:\\Old\\fernhollow.exe\" --minimized");
    rewrite_legacy_autostart();
    EXPECT_EQ(reg_query(L"Quellmark"), expected_value());
    EXPECT_EQ(reg_query(L"Fernhollow"), std::nullopt);
}

TEST_F(WindowsAutostart, LegacyNonTextValueIsLeftAlone) {
    set_dword(L"Fernhollow", 7);
    rewrite_legacy_autostart();
    // The former name's DWORD is not text, so it is neither moved nor deleted.
    EXPECT_EQ(reg_query(L"Fernhollow"), "REG_DWORD 0x7");
    EXPECT_EQ(reg_query(L"Quellmark"), std::nullopt);
}

TEST(WindowsProtection, DataOfAnotherEntropyFails) {
    // 27 characters, the same length as kProtectionEntropy, so only the content differs.
    const std::string other = "another program's entropy!!";
    DATA_BLOB in{5, reinterpret_cast<BYTE*>(const_cast<char*>("hello"))};
    DATA_BLOB entropy{static_cast<DWORD>(other.size()), reinterpret_cast<BYTE*>(const_cast<char*>(other.data()))};
    // The second pass seals with no entropy at all; that must fail to unprotect too.
    for (DATA_BLOB* e : {&entropy, static_cast<DATA_BLOB*>(nullptr)}) {
        DATA_BLOB out{};
        // CRYPTPROTECT_UI_FORBIDDEN keeps the call from showing any prompt.
        ASSERT_TRUE(CryptProtectData(&in, nullptr, e, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
        std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
        // The output buffer from CryptProtectData is released with LocalFree once it has been
        // copied.
        LocalFree(out.pbData);
        auto r = unprotect_data(sealed);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().display(), "saved login can't be decrypted");
    }
}

}  // namespace
}  // namespace qm
