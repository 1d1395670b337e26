// Release mode: the signing key and signed update manifests.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace qm {

// What the release commands touch; the defaults are the real ones.
struct ReleaseEnv {
    std::filesystem::path key_path;                 // signing.key; empty when it has no place
    std::filesystem::path out_dir;                  // release\updates (relative to the working folder)
    std::optional<std::filesystem::path> exe;       // none: the running executable
    std::string public_key_hex;                     // the key this build verifies with
    std::function<void(std::string_view)> print;    // one line at a time, line feed included
};
ReleaseEnv default_release_env();

// Quellmark-release/signing.key in the user's data folder (%APPDATA% on Windows,
// $XDG_DATA_HOME or ~/.local/share on Linux); none when that folder is unknown.
std::optional<std::filesystem::path> signing_key_path();

struct SigningKey {
    std::string public_key;  // 32 bytes
    std::string secret_key;  // libsodium's 64-byte form (seed and public half)
};
Result<SigningKey> load_signing_key(const std::filesystem::path& key_path);

Status release_keygen(const ReleaseEnv& env);
Status release_publish(const ReleaseEnv& env, std::string notes, std::optional<std::string_view> base_url);

Status release_keygen();
Status release_publish(std::string notes, std::optional<std::string_view> base_url);

}  // namespace qm
