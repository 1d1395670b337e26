/*
 * Hex and Base64 conversion plus SHA-256, the last two through libsodium. Decoders reject
 * malformed text rather than skipping it: hex by returning nothing, Base64 with an error.
 */
#include "core/encoding.hpp"

#include <sodium.h>

namespace qm {

std::string hex_encode(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high nibble comes first, in lower-case digits.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> hex_decode(std::string_view text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Odd lengths are rejected, since every byte needs two digits.
    if (text.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    // The encoded length libsodium reports includes a terminating NUL.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    // Each four characters decode to at most three bytes, and three spare bytes are added: 8
    // characters give a 9-byte buffer.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    // No end pointer: trailing input is an error, not ignored.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return Error("invalid base64 text (bad character, padding or trailing bits)");
    // Trims the buffer to the bytes actually decoded.
    out.resize(len);
    return out;
}

std::string sha256_bytes(std::string_view data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace qm
