// Data protection of the saved login with the Windows user's DPAPI key.
#include <windows.h>

#include <wincrypt.h>

#include "core/handle.hpp"
#include "platform/system.hpp"

namespace qm {

namespace {

DATA_BLOB entropy_blob() {
    // Both protecting and unprotecting pass this same fixed entropy; bytes protected with other
    // entropy can't be read back.
    return DATA_BLOB{static_cast<DWORD>(kProtectionEntropy.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(kProtectionEntropy.data()))};
}

std::string take_blob(DATA_BLOB& out) {
    // The system allocated out.pbData; owned releases it after its bytes are copied into the
    // string.
    const UniqueLocal<BYTE> owned(out.pbData);
    return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

}  // namespace

Result<std::string> protect_data(std::string_view plain) {
    // DATA_BLOB sizes are DWORD, so larger input is refused before the cast would cut it.
    if (plain.size() > MAXDWORD) return Error("encrypting the saved login failed");
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB entropy = entropy_blob();
    DATA_BLOB out{};
    // UI_FORBIDDEN makes a call that would need a prompt fail instead of showing one.
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return Error("encrypting the saved login failed");
    return take_blob(out);
}

Result<std::string> unprotect_data(std::string_view protected_bytes) {
    if (protected_bytes.size() > MAXDWORD) return Error("saved login can't be decrypted");
    DATA_BLOB in{static_cast<DWORD>(protected_bytes.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(protected_bytes.data()))};
    DATA_BLOB entropy = entropy_blob();
    DATA_BLOB out{};
    // Fails for damaged bytes, or for bytes protected under another user's key or with other
    // entropy.
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return Error("saved login can't be decrypted");
    return take_blob(out);
}

}  // namespace qm
