/*
 * Builds releases from the command line: keygen makes and stores a libsodium Ed25519 signing seed,
 * and publish hashes the executable, signs a manifest with that key and writes the executable and
 * latest.json to an output folder. ReleaseEnv carries the key path, output folder, optional
 * executable, expected public key and print sink; the no-argument overloads take them from
 * default_release_env. Keygen must run before publish, which refuses a key unlike the one compiled
 * into the build. Seeds and secret keys are wiped with sodium_memzero once used.
 */
#include "release.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sodium.h>

#include <ctime>

#include "settings/config.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform/console.hpp"
#include "platform/private_file.hpp"
#include "update/update.hpp"
#include "update_manifest.hpp"

namespace qm {
namespace {

// Reads exactly crypto_sign_SEEDBYTES from `seed` without checking, so callers check its length
// and start libsodium first.
SigningKey key_from_seed(std::string_view seed) {
    SigningKey k;
    k.public_key.resize(crypto_sign_PUBLICKEYBYTES);
    k.secret_key.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(k.public_key.data()),
                             reinterpret_cast<unsigned char*>(k.secret_key.data()),
                             reinterpret_cast<const unsigned char*>(seed.data()));
    return k;
}

// The folder the default update address names latest.json in.
std::string builtin_update_base() {
    // Keeps everything up to and including the last slash: "a/b/latest.json" gives "a/b/"; with no
    // slash, npos + 1 wraps to 0 and the result is empty.
    std::string_view url = kDefaultUpdateUrl;
    return std::string(url.substr(0, url.rfind('/') + 1));
}

Error no_key_folder() {
    return Error("can't tell where to keep the signing key: the user's data folder is unknown");
}

void print_public_key(const ReleaseEnv& env, const SigningKey& k) {
    const std::string hex = hex_encode(k.public_key);
    env.print(fmt::format("Public key: {}\n", hex));
    env.print(fmt::format("Configure the release build with: -DQM_RELEASE_PUBLIC_KEY={}\n", hex));
}

}  // namespace

// None when the user's data folder is unknown; default_release_env turns that into an empty path,
// which keygen and load_signing_key report through no_key_folder.
std::optional<std::filesystem::path> signing_key_path() {
    auto base = user_data_dir();
    if (!base) return std::nullopt;
    return *base / "Quellmark-release" / "signing.key";
}

ReleaseEnv default_release_env() {
    // The executable stays unset, so publish reads the running one.
    return ReleaseEnv{signing_key_path().value_or(std::filesystem::path()), std::filesystem::path("release") / "updates",
                      std::nullopt,
                      std::string(PUBLIC_KEY_HEX), [](std::string_view line) { write_stdout(line); }};
}

Result<SigningKey> load_signing_key(const std::filesystem::path& key_path) {
    if (key_path.empty()) return no_key_folder();
    auto bytes = read_file(key_path);
    if (!bytes.ok())
        return std::move(bytes.error())
            .context(fmt::format("no signing key at {} - run --release-keygen first", path_display(key_path)));
    // The file holds only the raw seed, so any other length means it is damaged.
    if (bytes.value().size() != crypto_sign_SEEDBYTES) return Error("signing key file is corrupt");
    if (sodium_init() < 0) return Error("the cryptography library failed to start");
    SigningKey k = key_from_seed(bytes.value());
    // Only the seed is wiped here; the secret key lives on in the returned SigningKey.
    sodium_memzero(bytes.value().data(), bytes.value().size());
    return k;
}

Status release_keygen(const ReleaseEnv& env) {
    if (env.key_path.empty()) return no_key_folder();
    // Serves both an existing file and a file another keygen created first; it reports the stored
    // key and never overwrites it.
    auto show_existing = [&env]() -> Status {
        SigningKey k = QM_TRY(load_signing_key(env.key_path));
        env.print(fmt::format("Signing key already exists: {}\n", path_display(env.key_path)));
        print_public_key(env, k);
        return {};
    };
    if (path_exists(env.key_path)) return show_existing();
    if (sodium_init() < 0) return Error("no secure randomness: the cryptography library failed to start");
    std::string seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), seed.size());
    // Only the user may read it: it signs what every installation runs.
    auto made = create_private_file(env.key_path, seed, false);
    // The key pair is derived before the seed is wiped, whether or not the write succeeded.
    SigningKey k = key_from_seed(seed);
    sodium_memzero(seed.data(), seed.size());
    if (!made.ok()) return std::move(made.error()).context(fmt::format("writing signing key {}", path_display(env.key_path)));
    // A false value means the file appeared between the existence check and this write.
    if (!made.value()) return show_existing();  // another keygen made it first
    env.print(fmt::format("Created signing key: {}\n", path_display(env.key_path)));
    env.print("BACK THIS FILE UP and never share it.\n");
    print_public_key(env, k);
    return {};
}

Status release_publish(const ReleaseEnv& env, std::string notes_arg, std::optional<std::string_view> base_url) {
    SigningKey key = QM_TRY(load_signing_key(env.key_path));
    std::string public_hex = hex_encode(key.public_key);
    // The manifest is verified against env.public_key_hex further down, so a different key is
    // rejected here with the value to configure.
    if (public_hex != env.public_key_hex)
        return Error(fmt::format(
            "this build's release key doesn't match the signing key - configure it with -DQM_RELEASE_PUBLIC_KEY={} and rebuild",
            public_hex));
    std::filesystem::path exe;
    if (env.exe) {
        exe = *env.exe;
    } else {
        auto running = current_exe_path();
        if (!running) return Error::last_os();
        exe = *running;
    }
    auto content = read_file(exe, kMaxUpdateBytes);
    if (!content.ok()) return std::move(content.error()).context("reading this exe");
    const std::string& bytes = content.value();

    Manifest m;
    m.version = std::string(kRunningVersion);
    m.sha256 = hex_encode(sha256_bytes(bytes));
    m.size = bytes.size();
    m.notes = std::string(trim(notes_arg));
    // Signing happens before url and published are filled in, and the secret key is wiped right
    // after.
    m.signature = sign_manifest(m, key.secret_key);
    sodium_memzero(key.secret_key.data(), key.secret_key.size());

    const std::string file_name = fmt::format("quellmark-{}.exe", kRunningVersion);
    std::string base = base_url ? std::string(*base_url) : builtin_update_base();
    while (!base.empty() && base.back() == '/') base.pop_back();
    m.url = base + "/" + file_name;
    // The publish date is today's local date as YYYY-MM-DD.
    m.published = fmt::format("{:%Y-%m-%d}", fmt::localtime(std::time(nullptr)));

    // Checking the signature before anything is written keeps a manifest that fails verification
    // out of the output folder.
    if (auto v = verify_manifest(m, env.public_key_hex); !v.ok())
        return std::move(v.error()).context("self-check of the signed manifest failed");

    QM_TRY_VOID(create_dir_all(env.out_dir));
    // The executable is written before latest.json, so a failed write leaves no manifest naming a
    // file that is not there.
    QM_TRY_VOID(write_file_atomic(env.out_dir / path_from_utf8(file_name), bytes));
    QM_TRY_VOID(write_file_atomic(env.out_dir / "latest.json", manifest_to_json(m)));

    env.print(fmt::format("Release {} ready in {}:\n", kRunningVersion, path_display(env.out_dir)));
    env.print(fmt::format("  {}  ({} bytes)\n", file_name, m.size));
    env.print("  latest.json\n");
    env.print("Upload BOTH to the server's quellmark/updates/ folder (exe first, then latest.json).\n");
    return {};
}

// The no-argument overloads run the same steps with default_release_env.
Status release_keygen() { return release_keygen(default_release_env()); }

Status release_publish(std::string notes, std::optional<std::string_view> base_url) {
    return release_publish(default_release_env(), std::move(notes), base_url);
}

}  // namespace qm
