/*
 * Tests the Linux protection of the saved login under a temporary HOME with XDG_DATA_HOME unset.
 * protect_data seals text with one 32-byte key kept in a private file under the data folder, and
 * makes the key if it is missing or broken. unprotect_data opens the text only with that key and
 * intact data, and never makes a key.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"
#include "platform/system.hpp"

namespace qm {
namespace {

class LinuxProtection : public ::testing::Test {
protected:
    std::filesystem::path key_path() const { return home_ / ".local/share/quellmark/login.key"; }

    test::TempDir home_;
    test::ScopedEnv home_env_{"HOME", path_display(home_.path())};
    test::ScopedEnv data_env_{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(LinuxProtection, KeepsOnePrivateKeyOutsideTheSettings) {
    auto first = protect_data("one");
    ASSERT_TRUE(first.ok());
    struct stat st {};
    ASSERT_EQ(::stat(key_path().c_str(), &st), 0);
    // The key file is readable by its owner only, and its folder gives no access to group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    struct stat dir_st {};
    ASSERT_EQ(::stat(key_path().parent_path().c_str(), &dir_st), 0);
    EXPECT_EQ(dir_st.st_mode & 0077, 0u);

    std::string key = home_.read(key_path());
    auto second = protect_data("two");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(home_.read(key_path()), key) << "the key must stay the same";
    EXPECT_EQ(unprotect_data(*first).value_or("<failed>"), "one");
}

TEST_F(LinuxProtection, FollowsXdgDataHome) {
    test::TempDir data;
    test::ScopedEnv xdg("XDG_DATA_HOME", path_display(data.path()));
    ASSERT_TRUE(protect_data("x").ok());
    EXPECT_TRUE(path_exists(data / "quellmark/login.key"));
    EXPECT_FALSE(path_exists(key_path()));
}

TEST_F(LinuxProtection, TamperedOrForeignDataFails) {
    auto sealed = protect_data("secret session token");
    ASSERT_TRUE(sealed.ok());
    std::string key = home_.read(key_path());

    std::vector<std::string> bad;
    // Flipping a bit at the start, inside and at the end, and dropping the last byte, must each
    // fail to open.
    for (size_t i : {size_t{0}, size_t{30}, sealed->size() - 1}) {
        std::string flipped = *sealed;
        flipped[i] ^= 0x01;
        bad.push_back(flipped);
    }
    bad.push_back(sealed->substr(0, sealed->size() - 1));
    // Sealed under the same key with another entropy text.
    ASSERT_GE(sodium_init(), 0);
    // The foreign sample is laid out as a 24-byte nonce followed by the ciphertext and tag, sealed
    // with the saved key, so only the additional data differs. It must still be refused.
    std::string other(24 + 5 + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    auto* o = reinterpret_cast<unsigned char*>(other.data());
    randombytes_buf(o, 24);
    const std::string other_entropy = "Another program's entropy!!";
    crypto_aead_xchacha20poly1305_ietf_encrypt(o + 24, nullptr, reinterpret_cast<const unsigned char*>("hello"), 5,
                                               reinterpret_cast<const unsigned char*>(other_entropy.data()),
                                               other_entropy.size(), nullptr, o,
                                               reinterpret_cast<const unsigned char*>(key.data()));
    bad.push_back(other);

    for (const std::string& b : bad) {
        auto r = unprotect_data(b);
        ASSERT_FALSE(r.ok());
        // Every failure reads the same, so the message doesn't say how the data was bad.
        EXPECT_EQ(r.error().display(), "saved login can't be decrypted");
    }
}

TEST_F(LinuxProtection, AnotherUsersKeyOpensNothing) {
    auto sealed = protect_data("secret");
    ASSERT_TRUE(sealed.ok());
    ASSERT_TRUE(remove_file(key_path()).ok());
    EXPECT_FALSE(unprotect_data(*sealed).ok());
    // Opening without a key must fail and must not create one. A key made afterwards is new and
    // can't open the old data.
    EXPECT_FALSE(path_exists(key_path())) << "reading must not make a key";
    ASSERT_TRUE(protect_data("new").ok());
    EXPECT_FALSE(unprotect_data(*sealed).ok());
}

TEST_F(LinuxProtection, ReplacesABrokenKeyFile) {
    // A key file of the wrong size is replaced by a new 32-byte key, which then seals and opens.
    home_.write(key_path(), "short");
    auto sealed = protect_data("after repair");
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(home_.read(key_path()).size(), 32u);
    EXPECT_EQ(unprotect_data(*sealed).value_or("<failed>"), "after repair");
}

TEST_F(LinuxProtection, WithoutAHomeFolderNothingIsProtected) {
    // With HOME unset there is no place for the key, so protecting fails.
    test::ScopedEnv no_home("HOME", std::nullopt);
    auto r = protect_data("x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "encrypting the saved login failed");
}

}  // namespace
}  // namespace qm
