/*
 * Checks the byte encoders against fixed values: hex and Base64 must round-trip and reject
 * malformed text, and SHA-256 digests are compared in hex.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/encoding.hpp"

namespace qm {
namespace {

TEST(Hex, RoundTripAndRejects) {
    EXPECT_EQ(hex_encode(std::string("\x00\xff\x1a", 3)), "00ff1a");
    EXPECT_EQ(hex_encode(""), "");
    EXPECT_EQ(hex_decode("00FFa1"), std::string("\x00\xff\xa1", 3));
    EXPECT_FALSE(hex_decode("0g"));
    // An odd number of digits is refused, as is any character outside 0-9 and a-f, the letters
    // accepted in either case.
    EXPECT_FALSE(hex_decode("abc"));
}

TEST(Base64, StandardFormOnly) {
    for (auto [bytes, text] : {std::pair<std::string, std::string>{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"},
                               {std::string("\x00\xff", 2), "AP8="}}) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text).value(), bytes) << text;
    }
    // Missing padding, set trailing bits, the URL alphabet and trailing text are refused.
    for (const char* bad : {"Zg", "Zh==", "_-8=", "Zg==x", "Z g=="}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hex_encode(sha256_bytes("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex_encode(sha256_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace qm
