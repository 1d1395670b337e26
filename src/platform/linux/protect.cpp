// Data protection of the saved login: XChaCha20-Poly1305 under a random key of the
// user's own, kept in a 0600 file in the user's data folder (never beside the settings),
// with the entropy text as associated data. Output: nonce, then ciphertext and tag.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "platform/private_file.hpp"
#include "platform/system.hpp"
#include "platform/linux/paths.hpp"

namespace qm {

namespace {

constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Key bytes that are wiped when the Key goes out of scope; it can't be copied, so no unwiped copy
// is made through it.
class Key {
public:
    Key() = default;
    ~Key() { sodium_memzero(bytes_, sizeof bytes_); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    unsigned char* data() { return bytes_; }

private:
    unsigned char bytes_[kKeyBytes] = {};
};

enum class KeyRead { Ok, Missing, WrongSize, Unreadable };

// Reads up to one byte past the key size, so a longer file counts as WrongSize, like a shorter
// one; the buffer is wiped before returning.
KeyRead read_key(const fs::path& path, Key& key) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Only a file that doesn't exist counts as Missing; any other open failure, such as no
    // permission, is Unreadable and makes no new key.
    if (!fd) return errno == ENOENT ? KeyRead::Missing : KeyRead::Unreadable;
    unsigned char buf[kKeyBytes + 1];
    size_t got = 0;
    bool failed = false;
    while (got < sizeof buf) {
        ssize_t n = ::read(fd.get(), buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    fd.reset();
    KeyRead r = failed ? KeyRead::Unreadable : got == kKeyBytes ? KeyRead::Ok : KeyRead::WrongSize;
    if (r == KeyRead::Ok) std::memcpy(key.data(), buf, kKeyBytes);
    sodium_memzero(buf, sizeof buf);
    return r;
}

// Writes a new random key. `replace` puts it over a broken key file; otherwise a key
// another process made first wins and is read back.
bool create_key(const fs::path& path, Key& key, bool replace) {
    randombytes_buf(key.data(), kKeyBytes);
    auto made = create_private_file(path, std::string_view(reinterpret_cast<const char*>(key.data()), kKeyBytes), replace);
    if (!made.ok()) return false;
    // True from create_private_file means this key was stored; false means another process's file
    // was kept, and its key is read in place of this one.
    return made.value() || read_key(path, key) == KeyRead::Ok;
}

bool load_or_create_key(Key& key) {
    auto path = protection_key_path();
    if (!path) return false;
    switch (read_key(*path, key)) {
    case KeyRead::Ok:
        return true;
    case KeyRead::Missing:
        return create_key(*path, key, false);
    case KeyRead::WrongSize:
        // A key of the wrong size opens nothing: a new one loses nothing.
        return create_key(*path, key, true);
    // An unreadable key is never replaced, so data it protects can still be opened once the file
    // reads again.
    case KeyRead::Unreadable:
        return false;
    }
    return false;
}

// The entropy text is bound to every ciphertext as associated data, so decryption fails under any
// other text.
const unsigned char* entropy_bytes() { return reinterpret_cast<const unsigned char*>(kProtectionEntropy.data()); }

}  // namespace

Result<std::string> protect_data(std::string_view plain) {
    Error failed("encrypting the saved login failed");
    Key key;
    if (sodium_init() < 0 || !load_or_create_key(key)) return failed;
    // Room for the nonce, the ciphertext, which is as long as the plain text, and the tag: 10
    // plain bytes take kNonceBytes + 10 + kTagBytes.
    std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &len,
                                                   reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                                   entropy_bytes(), kProtectionEntropy.size(), nullptr, nonce,
                                                   key.data()) != 0)
        return failed;
    // len counts the ciphertext and the tag, so this keeps the full buffer.
    out.resize(kNonceBytes + len);
    return out;
}

Result<std::string> unprotect_data(std::string_view protected_bytes) {
    Error failed("saved login can't be decrypted");
    // Too short to hold a nonce and a tag, so there is nothing to try.
    if (protected_bytes.size() < kNonceBytes + kTagBytes) return failed;
    auto path = protection_key_path();
    Key key;
    // Only an existing key is read: decryption never makes one, since a new key couldn't open old
    // data.
    if (sodium_init() < 0 || !path || read_key(*path, key) != KeyRead::Ok) return failed;
    const auto* in = reinterpret_cast<const unsigned char*>(protected_bytes.data());
    std::string out(protected_bytes.size() - kNonceBytes - kTagBytes, '\0');
    unsigned long long len = 0;
    // A wrong key, changed bytes or other associated data all fail here, because the tag no longer
    // matches.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out.data()), &len, nullptr,
                                                   in + kNonceBytes, protected_bytes.size() - kNonceBytes,
                                                   entropy_bytes(), kProtectionEntropy.size(), in, key.data()) != 0)
        return failed;
    out.resize(len);
    return out;
}

}  // namespace qm
