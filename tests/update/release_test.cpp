/*
 * Tests the release tooling: release_keygen creates or reports a 32-byte signing key file at
 * env.key_path, and release_publish copies the program into env.out_dir under a versioned name
 * beside a signed latest.json. Every test runs in ReleaseFixture, whose ReleaseEnv points into a
 * temporary folder and whose print callback gathers all output in out, so the exact wording can be
 * compared. Publishing needs the key to exist and the build's public key to match it. The failure
 * cases checked here leave no output folder behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "update/release.hpp"
#include "support/temp_dir.hpp"
#include "update/update_manifest.hpp"

using testing::HasSubstr;
using testing::StartsWith;

namespace qm {
namespace {

struct ReleaseFixture : testing::Test {
    test::TempDir dir;
    std::string out;
    // Built from the key path, the output folder, the program to publish (written into the temp
    // folder), an empty built-in public key and a print callback that appends to out.
    ReleaseEnv env{dir / "appdata" / "Quellmark-release" / "signing.key", dir / "release" / "updates",
                   dir.write("bin/app.exe", "MZ the program"), "", [this](std::string_view s) { out += s; }};

    // Clears out first so that rfind sees only this call's text. It then takes the 64 characters
    // after the last '=', which is the value in the final -DQM_RELEASE_PUBLIC_KEY= line.
    std::string keygen_public_hex() {
        out.clear();
        Status s = release_keygen(env);
        EXPECT_TRUE(s.ok()) << s.error().display();
        auto at = out.rfind("=");
        return out.substr(at + 1, 64);
    }
};

TEST_F(ReleaseFixture, KeygenCreatesOnceAndShowsTheSameKey) {
    std::string first = keygen_public_hex();
    // The last line is the exact configure argument of the release build.
    EXPECT_EQ(out, fmt::format("Created signing key: {}\nBACK THIS FILE UP and never share it.\nPublic key: {}\n"
                               "Configure the release build with: -DQM_RELEASE_PUBLIC_KEY={}\n",
                               path_display(env.key_path), first, first));
    // The key is printed in lower-case hex only. An upper-case copy is refused as a built-in key
    // further down.
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    auto seed = read_file(env.key_path).value();
    EXPECT_EQ(seed.size(), 32u);
    // A second keygen must not replace the key: same file bytes, same public key, and only the
    // first line's wording changes.
    std::string second = keygen_public_hex();
    EXPECT_EQ(out, fmt::format("Signing key already exists: {}\nPublic key: {}\n"
                               "Configure the release build with: -DQM_RELEASE_PUBLIC_KEY={}\n",
                               path_display(env.key_path), first, first));
    EXPECT_EQ(second, first);
    EXPECT_EQ(read_file(env.key_path).value(), seed);
}

TEST_F(ReleaseFixture, CorruptOrMissingKeyFailsBothCommands) {
    auto missing = release_publish(env, "", std::nullopt);
    ASSERT_FALSE(missing.ok());
    EXPECT_THAT(missing.error().display(),
                StartsWith(fmt::format("no signing key at {} - run --release-keygen first: ", path_display(env.key_path))));
    EXPECT_FALSE(path_exists(env.out_dir));
    // 31 and 33 bytes sit on either side of the required 32. Both commands reject either length
    // instead of making a new key.
    for (size_t n : {31u, 33u}) {
        ASSERT_TRUE(create_dir_all(env.key_path.parent_path()).ok());
        ASSERT_TRUE(write_file_atomic(env.key_path, std::string(n, 'k')).ok());
        EXPECT_EQ(release_keygen(env).error().display(), "signing key file is corrupt");
        EXPECT_EQ(release_publish(env, "", std::nullopt).error().display(), "signing key file is corrupt");
    }
}

TEST_F(ReleaseFixture, PublishSignsTheExecutable) {
    env.public_key_hex = keygen_public_hex();
    out.clear();
    // The notes are trimmed to "Better things", and the trailing slashes of the address collapse
    // to one before the file name. A loopback http address passes the self-check.
    Status s = release_publish(env, "  Better things \n", "http://127.0.0.1:8080/updates///");
    ASSERT_TRUE(s.ok()) << s.error().display();
    // 14 bytes is the length of "MZ the program"; 0.2.0 is the running build's version.
    EXPECT_EQ(out, fmt::format("Release 0.2.0 ready in {}:\n  quellmark-0.2.0.exe  (14 bytes)\n  latest.json\n"
                               "Upload BOTH to the server's quellmark/updates/ folder (exe first, then latest.json).\n",
                               path_display(env.out_dir)));
    EXPECT_EQ(read_file(env.out_dir / "quellmark-0.2.0.exe").value(), "MZ the program");
    auto m = parse_manifest(read_file(env.out_dir / "latest.json").value());
    ASSERT_TRUE(m.ok()) << m.error().display();
    EXPECT_EQ(m.value().url, "http://127.0.0.1:8080/updates/quellmark-0.2.0.exe");
    EXPECT_EQ(m.value().notes, "Better things");
    EXPECT_EQ(m.value().size, 14u);
    EXPECT_EQ(m.value().sha256, hex_encode(sha256_bytes("MZ the program")));
    // Ten characters, the length of a YYYY-MM-DD date.
    EXPECT_EQ(m.value().published.size(), 10u);
    EXPECT_TRUE(verify_manifest(m.value(), env.public_key_hex).ok());

    // With no address given, publishing falls back to a built-in address, which uses https.
    auto built_in = release_publish(env, "", std::nullopt);
    ASSERT_TRUE(built_in.ok()) << built_in.error().display();
    EXPECT_THAT(read_file(env.out_dir / "latest.json").value(), HasSubstr("\"url\": \"https://"));
}

TEST_F(ReleaseFixture, PublishRefusesAWrongKeyOrAPlainAddress) {
    std::string pk = keygen_public_hex();
    std::string upper = pk;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An empty key and an upper-case copy of the right key both count as a mismatch, so the
    // comparison is exact against the lower-case hex.
    for (const std::string& built_in : {std::string(), upper}) {
        env.public_key_hex = built_in;
        EXPECT_EQ(release_publish(env, "", std::nullopt).error().display(),
                  fmt::format("this build's release key doesn't match the signing key - configure it with "
                              "-DQM_RELEASE_PUBLIC_KEY={} and rebuild",
                              pk));
    }
    env.public_key_hex = pk;
    // The manifest is verified before anything is written, so a remote http address fails and
    // out_dir never appears.
    EXPECT_EQ(release_publish(env, "", "http://example.invalid/x").error().display(),
              "self-check of the signed manifest failed: update download must use HTTPS");
    EXPECT_FALSE(path_exists(env.out_dir));
}

TEST_F(ReleaseFixture, NoPlaceForTheKeyIsAnError) {
    // An empty key path means the data folder is unknown. Both commands fail before printing
    // anything.
    env.key_path.clear();
    const std::string text = "can't tell where to keep the signing key: the user's data folder is unknown";
    EXPECT_EQ(release_keygen(env).error().display(), text);
    EXPECT_EQ(release_publish(env, "", std::nullopt).error().display(), text);
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace qm
