/*
 * Checks steam_detail's registry readers against values written under a throwaway key in
 * HKEY_CURRENT_USER. It covers which value types read_registry_text returns as narrow text and
 * which read_registry_dword accepts, and it checks that a missing value or key gives nullopt. The
 * fixture creates the key in SetUp and deletes its whole parent tree in TearDown, so each test
 * starts with an empty key.
 */
#include <gtest/gtest.h>

#include "steam/windows/registry.hpp"

namespace qm {
namespace {

// Values under a key of the test's own, removed afterwards; Steam's keys are never touched.
class RegistryValues : public ::testing::Test {
protected:
    static constexpr const wchar_t* kKey = L"Software\\QuellmarkTest\\SteamDiscovery";
    void SetUp() override {
        // RegCreateKeyExW also opens a key that already exists, so a leftover key does not fail
        // setup; an ASSERT failure here keeps the test body from running.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key_);
        // Deletes the parent QuellmarkTest tree rather than only kKey, after closing the handle,
        // so none of the test's keys remain.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuellmarkTest");
    }
    void set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    HKEY key_ = nullptr;
};

TEST_F(RegistryValues, TextKinds) {
    const wchar_t sz[] = L"c:/program files (x86)/steam";
    set(L"sz", REG_SZ, sz, sizeof sz);
    // The stored size includes the extra trailing nulls, and the expected text stops at the first
    // null; %ProgramFiles% is expected back literally, not expanded.
    const wchar_t expand[] = L"%ProgramFiles%\\Steam\0\0";
    set(L"expand", REG_EXPAND_SZ, expand, sizeof expand);
    // A one-string REG_MULTI_SZ; its non-ASCII letter checks the conversion from wide registry
    // text to the narrow result.
    const wchar_t multi[] = L"D:\\Stëam\0";
    set(L"multi", REG_MULTI_SZ, multi, sizeof multi);
    DWORD n = 5;
    set(L"dword", REG_DWORD, &n, sizeof n);

    using steam_detail::read_registry_text;
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kKey, L"sz"), "c:/program files (x86)/steam");
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kKey, L"expand"), "%ProgramFiles%\\Steam");
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kKey, L"multi"), "D:\\Stëam");
    // A REG_DWORD is not text, so the text reader gives nullopt rather than formatting the number.
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kKey, L"dword"), std::nullopt);
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kKey, L"missing"), std::nullopt);
    // A missing key, not just a missing value, must also give nullopt.
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, L"Software\\QuellmarkTest\\Nope", L"sz"), std::nullopt);

    // 1000 wide characters plus the terminator make 2002 bytes, which checks that the reader
    // handles values of that size.
    std::wstring long_text(1000, L'x');
    set(L"long", REG_SZ, long_text.c_str(), static_cast<DWORD>((long_text.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kKey, L"long"), std::string(1000, 'x'));
}

TEST_F(RegistryValues, Dwords) {
    using steam_detail::read_registry_dword;
    DWORD id = 22202;
    set(L"le", REG_DWORD, &id, sizeof id);
    // The test expects these REG_DWORD_BIG_ENDIAN bytes to read as the same 22202 as the
    // little-endian value, so the reader must reverse the byte order.
    const BYTE be[4] = {0x00, 0x00, 0x56, 0xBA};
    set(L"be", REG_DWORD_BIG_ENDIAN, be, sizeof be);
    const wchar_t text[] = L"22202";
    set(L"text", REG_SZ, text, sizeof text);
    // First byte 1, the other seven zero. It is rejected for its REG_QWORD type even though the
    // value fits in 32 bits.
    const BYTE qword[8] = {1};
    set(L"qword", REG_QWORD, qword, sizeof qword);
    EXPECT_EQ(read_registry_dword(HKEY_CURRENT_USER, kKey, L"le"), 22202u);
    EXPECT_EQ(read_registry_dword(HKEY_CURRENT_USER, kKey, L"be"), 22202u);
    // Digits stored as REG_SZ are not parsed into a number.
    EXPECT_EQ(read_registry_dword(HKEY_CURRENT_USER, kKey, L"text"), std::nullopt);
    EXPECT_EQ(read_registry_dword(HKEY_CURRENT_USER, kKey, L"qword"), std::nullopt);
    EXPECT_EQ(read_registry_dword(HKEY_CURRENT_USER, kKey, L"missing"), std::nullopt);
}

}  // namespace
}  // namespace qm
