// The update manifest (latest.json): its record, JSON form, version order and signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/build_info.hpp"
#include "core/encoding.hpp"
#include "core/error.hpp"

namespace qm {

struct Manifest {
    std::string version;
    std::string url;
    std::string sha256;
    uint64_t size = 0;
    std::string notes;
    std::string published;
    std::string signature;
    bool operator==(const Manifest&) const = default;
};

Result<Manifest> parse_manifest(std::string_view json);
// The written form: two-space indented object, fields in declared order, no final line feed.
std::string manifest_to_json(const Manifest& m);

using Version = std::array<uint64_t, 3>;
std::optional<Version> parse_version(std::string_view text);
// True when both parse and `candidate` is greater.
bool is_newer_version(std::string_view candidate, std::string_view running);

std::string signed_message(std::string_view version, uint64_t size, std::string_view sha256, std::string_view notes);
// The signature text of a manifest: Base64 of the Ed25519 signature of its signed message,
// made with libsodium's 64-byte secret key.
std::string sign_manifest(const Manifest& m, std::string_view secret_key);

// Checks the signature with the given release key, then the hash form and the address.
Status verify_manifest(const Manifest& m, std::string_view public_key_hex = PUBLIC_KEY_HEX);

}  // namespace qm
