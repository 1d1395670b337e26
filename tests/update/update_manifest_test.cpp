/*
 * Tests the update manifest: writing and parsing its JSON, parsing and comparing versions, and the
 * checks verify_manifest makes on signature, hash and download address. TestKey makes a fresh
 * libsodium signing key pair and signs manifests with sign_manifest. sample() gives a fixed
 * manifest whose fields are changed one at a time, which shows which fields the signature covers
 * and which it leaves out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "update/update_manifest.hpp"

using testing::HasSubstr;

namespace qm {
namespace {

// sodium_init must succeed before any key is made; aborting stops tests from running against an
// uninitialised library.
struct TestKey {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    TestKey() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk, sk);
    }
    // verify_manifest takes the public key in this hex form.
    std::string public_hex() const { return hex_encode(std::string_view(reinterpret_cast<const char*>(pk), sizeof pk)); }
    // Signs the manifest's other fields and stores the result in its signature field, which sample
    // leaves empty.
    void sign(Manifest& m) const {
        m.signature = sign_manifest(m, std::string_view(reinterpret_cast<const char*>(sk), sizeof sk));
    }
};

// Fields in order: version, url, sha256, size, notes, published, signature. The notes hold a
// newline and a non-ASCII letter to exercise escaping.
Manifest sample() {
    return Manifest{"0.3.0", "https://example.invalid/quellmark/updates/quellmark-0.3.0.exe", std::string(64, 'a'), 1234,
                    "Fixes.\nMore fixes: é", "2024-05-01", ""};
}

TEST(ManifestJson, WrittenFormReadsBackAndOtherFormsAreAccepted) {
    TestKey key;
    Manifest m = sample();
    key.sign(m);
    std::string text = manifest_to_json(m);
    // The writer uses a fixed field order and a two-space indent.
    EXPECT_TRUE(text.starts_with("{\n  \"version\": \"0.3.0\",\n  \"url\": ")) << text;
    EXPECT_THAT(text, HasSubstr("\"size\": 1234,\n"));
    // A newline is escaped as \n, while é is written as raw UTF-8.
    EXPECT_THAT(text, HasSubstr("\"notes\": \"Fixes.\\nMore fixes: é\""));
    EXPECT_TRUE(text.ends_with("\"\n}"));
    auto back = parse_manifest(text);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(back.value(), m);

    // Any key order is accepted. Unknown fields may hold any value, even objects with repeated
    // keys. Missing notes and published become empty strings.
    auto reordered = parse_manifest(R"({"extra":[1,{"a":1,"a":2}],"signature":"s","size":5,"sha256":"h","url":"u","version":"1"})");
    ASSERT_TRUE(reordered.ok()) << reordered.error().display();
    EXPECT_EQ(reordered.value().size, 5u);
    EXPECT_EQ(reordered.value().notes, "");
    EXPECT_EQ(reordered.value().published, "");

    // The array form is read by position in the Manifest field order, and all seven elements are
    // needed: six is rejected below.
    auto array = parse_manifest(R"(["1","u","h",7,"n","p","s"])");
    ASSERT_TRUE(array.ok()) << array.error().display();
    EXPECT_EQ(array.value().notes, "n");
}

TEST(ManifestJson, MalformedDocumentsAreRejected) {
    // Rejected in turn: a missing size; a repeated known field, even after a repeated unknown one;
    // null for a string; a size that is negative, fractional or 2^64; text after the object; a
    // short array; and empty input.
    for (const char* text : {
             R"({"version":"1","url":"u","sha256":"h","signature":"s"})",                     // no size
             R"({"version":"1","url":"u","sha256":"h","size":1,"size":2,"signature":"s"})",  // duplicate
             R"({"x":0,"x":0,"version":"1","url":"u","sha256":"h","size":1,"size":2,"signature":"s"})",  // after another
             R"({"version":null,"url":"u","sha256":"h","size":1,"signature":"s"})",
             R"({"version":"1","url":"u","sha256":"h","size":-1,"signature":"s"})",
             R"({"version":"1","url":"u","sha256":"h","size":1.5,"signature":"s"})",
             R"({"version":"1","url":"u","sha256":"h","size":18446744073709551616,"signature":"s"})",
             R"({"version":"1","url":"u","sha256":"h","size":1,"signature":"s"} x)",
             R"(["1","u","h",7,"n","p"])",
             "",
         }) {
        EXPECT_FALSE(parse_manifest(text).ok()) << text;
    }
    // A duplicate is reported by name, not as a general syntax error.
    auto dup = parse_manifest(R"({"version":"1","url":"u","sha256":"h","size":1,"size":2,"signature":"s"})");
    EXPECT_THAT(dup.error().display(), HasSubstr("duplicate field"));
}

// Leading whitespace, '+' and any number of lower-case v's are skipped. Missing or empty parts
// become 0, parts past the third are ignored, and a part followed by anything but a dot is dropped
// together with the parts after it, so "1.2.3-beta" gives 1.2.0.
TEST(Version, ParsesAndOrders) {
    using V = Version;
    EXPECT_EQ(parse_version("0.2.0"), (V{0, 2, 0}));
    EXPECT_EQ(parse_version("v1.4"), (V{1, 4, 0}));
    EXPECT_EQ(parse_version("vv1.2"), (V{1, 2, 0}));
    EXPECT_EQ(parse_version(" 2 "), (V{2, 0, 0}));
    EXPECT_EQ(parse_version("1.2.3-beta"), (V{1, 2, 0}));
    EXPECT_EQ(parse_version("1.2.3.4"), (V{1, 2, 3}));
    EXPECT_EQ(parse_version("1..3"), (V{1, 0, 3}));
    EXPECT_EQ(parse_version("+1.2"), (V{1, 2, 0}));
    // The largest uint64 value is accepted; one more overflows and fails below.
    EXPECT_EQ(parse_version("18446744073709551615"), (V{UINT64_MAX, 0, 0}));
    // Input fails with no digits, with an upper-case V, with a minus sign, on overflow, or as a
    // lone dot.
    for (const char* bad : {"", "beta", "V1.2", "-1.0", "18446744073709551616.1", "."}) EXPECT_FALSE(parse_version(bad)) << bad;

    // Parts compare as numbers, so 0.10.0 is newer than 0.2.0.
    for (const char* newer : {"0.10.0", "v0.3.0"}) EXPECT_TRUE(is_newer_version(newer, "0.2.0")) << newer;
    // "0.2.1-rc1" parses as 0.2.0 and so is not newer, and text that doesn't parse never counts as
    // newer.
    for (const char* older : {"0.2.0", "0.1.9", "0.2.1-rc1", "latest"}) EXPECT_FALSE(is_newer_version(older, "0.2.0")) << older;
}

// The signature covers version, size, hash and notes, but not the url or published date.
TEST(VerifyManifest, AcceptsTheSignedFieldsOnly) {
    TestKey key;
    Manifest m = sample();
    key.sign(m);
    const std::string pk = key.public_hex();
    ASSERT_TRUE(verify_manifest(m, pk).ok()) << verify_manifest(m, pk).error().display();

    // Not covered, or covered in lower case only: still valid.
    Manifest same = m;
    // Accepted: a new loopback http url, an empty date, an upper-case hash (so the hash is signed
    // in lower case), and a signature with spaces around it.
    same.url = "http://127.0.0.1:8080/x.exe";
    same.published = "";
    same.sha256 = std::string(64, 'A');
    same.signature = "  " + m.signature + "\n";
    EXPECT_TRUE(verify_manifest(same, pk).ok());
    // Plain http is allowed for loopback hosts in any letter case, with or without a port, path or
    // query.
    for (const char* local : {"http://localhost/x.exe", "http://[::1]:8080/x.exe", "http://127.0.0.1", "http://LocalHost?x"}) {
        same.url = local;
        EXPECT_TRUE(verify_manifest(same, pk).ok()) << local;
    }

    // Takes a copy and compares outer(), the top-level message without any cause appended.
    auto fails_with = [&](Manifest changed, const char* text) {
        auto r = verify_manifest(changed, pk);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().outer(), text);
    };
    const char* invalid = "update signature is invalid - refusing to install";
    Manifest c = m;
    c.version = "0.3.1";
    fails_with(c, invalid);
    c = m, c.size = 1235;
    fails_with(c, invalid);
    c = m, c.sha256 = std::string(64, 'b');
    fails_with(c, invalid);
    c = m, c.notes += " ";
    fails_with(c, invalid);
    // Dropping the base64 padding makes the text undecodable; 63 decoded bytes is the wrong
    // length.
    c = m, c.signature = m.signature.substr(0, m.signature.find('='));
    fails_with(c, "update signature is not valid base64");
    c = m, c.signature = base64_encode(std::string(63, 'x'));
    fails_with(c, "update signature has the wrong length");
    // Even with a valid signature the scheme must be exactly lower-case https.
    c = m, c.url = "HTTPS://example.invalid/x.exe";
    fails_with(c, "update download must use HTTPS");
    // Rejected: hosts that only begin with a loopback name, loopback-looking user parts before
    // '@', a backslash before '@', a longer dotted address, and an upper-case HTTP scheme. Only a
    // real loopback host may use http.
    for (const char* elsewhere : {"http://example.invalid/x.exe", "http://127.0.0.1.evil.example/x.exe",
                                  "http://localhost.evil.example/x.exe", "http://127.0.0.1@evil.example/x.exe",
                                  "http://127.0.0.1:80@evil.example/x.exe", "http://127.0.0.1:@x.io/x.exe",
                                  "http://localhost\\@evil.example/x.exe",
                                  "http://127.0.0.10.evil.example/", "HTTP://127.0.0.1/x.exe"}) {
        SCOPED_TRACE(elsewhere);
        c = m, c.url = elsewhere;
        fails_with(c, "update download must use HTTPS");
    }

    // Hash and address are judged only under a valid signature.
    Manifest short_hash = sample();
    // Signed with a 63-character hash, the signature holds and the hash is reported as malformed.
    short_hash.sha256 = std::string(63, 'a');
    key.sign(short_hash);
    fails_with(short_hash, "update manifest has a malformed hash");
    // Once the signature is broken as well, the signature error wins: the hash is only judged
    // after the signature passes.
    short_hash.signature = base64_encode(std::string(64, 'x'));
    fails_with(short_hash, invalid);

    // All three of these keys are refused as built-in keys with the same message.
    EXPECT_EQ(verify_manifest(m, "").error().outer(), "invalid built-in release key");
    EXPECT_EQ(verify_manifest(m, std::string(64, '0')).error().outer(), "invalid built-in release key");
    EXPECT_EQ(verify_manifest(m, PUBLIC_KEY_HEX).error().outer(), "invalid built-in release key");
}

}  // namespace
}  // namespace qm
