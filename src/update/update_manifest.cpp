/*
 * Reads, writes, orders and signs the update manifest. parse_manifest accepts two forms: a JSON
 * object, where notes and published are optional and repeated known keys are refused, or a
 * seven-element array in kFields order. manifest_to_json writes the object form. signed_message
 * builds the exact bytes that sign_manifest signs with Ed25519 and that verify_manifest checks
 * against the release key, so the signer and the verifier share one layout and prefix.
 * verify_manifest also requires a 64-hex-digit hash, and an HTTPS address or plain http to a
 * loopback host.
 */
#include "update_manifest.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>

#include "core/json_depth.hpp"
#include "core/json_structure.hpp"
#include "core/text.hpp"
#include "platform/http.hpp"

namespace qm {
namespace {

// Shared by the signer and the verifier; 24 bytes ending in a line feed.
constexpr std::string_view kDomainPrefix = "quellmark-update-v1-sig\n";
// The prefix begins every signed message, so changing it changes every message and invalidates
// every existing signature.
static_assert(kDomainPrefix.size() == 24);

// The order matters: set_field's indices and the array form's positions follow this list, and
// duplicate_field watches only these names.
constexpr const char* kFields[] = {"version", "url", "sha256", "size", "notes", "published", "signature"};

Result<std::string> text_field(const nlohmann::json& v, const char* name) {
    if (!v.is_string()) return Error(fmt::format("invalid type for field `{}`: expected a string", name));
    return v.get<std::string>();
}

Result<uint64_t> size_field(const nlohmann::json& v) {
    // A negative integer and any non-integer, such as 1.5 or "5", are refused; a non-negative
    // signed value is accepted as unsigned.
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
    return Error("invalid type for field `size`: expected an unsigned 64-bit integer");
}

Status set_field(Manifest& m, int index, const nlohmann::json& v) {
    // An index outside 0 to 6 sets nothing and succeeds.
    switch (index) {
        case 0: m.version = QM_TRY(text_field(v, "version")); break;
        case 1: m.url = QM_TRY(text_field(v, "url")); break;
        case 2: m.sha256 = QM_TRY(text_field(v, "sha256")); break;
        case 3: m.size = QM_TRY(size_field(v)); break;
        case 4: m.notes = QM_TRY(text_field(v, "notes")); break;
        case 5: m.published = QM_TRY(text_field(v, "published")); break;
        case 6: m.signature = QM_TRY(text_field(v, "signature")); break;
    }
    return {};
}

// The first of the fields we read that the top-level object names twice.
std::optional<std::string> duplicate_field(std::string_view text) {
    class Watch final : public JsonStructure {
    public:
        std::optional<std::string> duplicate;

    private:
        void opened(bool) override { ++depth_; }
        void closed() override { --depth_; }
        void member(const std::string& key) override {
            // Depth 1 is the top-level object, so the same key inside a nested object is ignored;
            // only the first repeat is kept.
            if (depth_ != 1 || duplicate) return;
            if (std::find(std::begin(kFields), std::end(kFields), key) != std::end(kFields) && !seen_.insert(key).second)
                duplicate = key;
        }
        int depth_ = 0;
        std::set<std::string> seen_;
    } watch;
    // Text the scanner rejects gives no duplicate; the JSON parse after it then decides whether
    // the text is usable.
    if (!watch.scan(text)) return std::nullopt;
    return watch.duplicate;
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) {
    // The depth check runs before both scans, so deeply nested input is refused before either
    // parser walks it.
    QM_TRY_VOID(check_json_depth(text));
    // Only keys we read count as duplicates; the parser keeps the last of any repeated key.
    std::optional<std::string> duplicate = duplicate_field(text);
    // This is the non-throwing form: bad JSON gives a discarded value instead of an exception.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return Error("the text is not valid JSON");

    Manifest m;
    if (doc.is_array()) {
        // The array form is positional and has no optional entries: all seven values, notes and
        // published included, must be present and of the right type.
        if (doc.size() != 7) return Error(fmt::format("invalid length {}, expected 7 values", doc.size()));
        for (int i = 0; i < 7; ++i) QM_TRY_VOID(set_field(m, i, doc[static_cast<size_t>(i)]));
        return m;
    }
    if (!doc.is_object()) return Error("expected a JSON object");
    // The duplicate check applies only to the object form, since an array has no keys.
    if (duplicate) return Error(fmt::format("duplicate field `{}`", *duplicate));
    for (int i = 0; i < 7; ++i) {
        auto it = doc.find(kFields[i]);
        if (it == doc.end()) {
            // Indices 4 and 5 are notes and published; when they are absent they stay empty
            // strings.
            if (i == 4 || i == 5) continue;
            return Error(fmt::format("missing field `{}`", kFields[i]));
        }
        QM_TRY_VOID(set_field(m, i, *it));
    }
    return m;
}

std::string manifest_to_json(const Manifest& m) {
    nlohmann::ordered_json j;
    j["version"] = m.version;
    j["url"] = m.url;
    j["sha256"] = m.sha256;
    j["size"] = m.size;
    j["notes"] = m.notes;
    j["published"] = m.published;
    j["signature"] = m.signature;
    // ensure_ascii is off, so non-ASCII text stays as it is, and invalid UTF-8 is replaced rather
    // than causing a throw.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Version> parse_version(std::string_view text) {
    std::string_view s = trim(text);
    while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
    Version out{0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = s.find('.', start);
        std::optional<uint64_t> n;
        if (start <= s.size()) n = parse_u64(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // Only the first part must be a number; a missing or unreadable later part counts as 0, so
        // "2" gives {2,0,0}.
        if (i == 0 && !n) return std::nullopt;
        out[static_cast<size_t>(i)] = n.value_or(0);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

bool is_newer_version(std::string_view candidate, std::string_view running) {
    auto a = parse_version(candidate);
    auto b = parse_version(running);
    // std::array compares part by part, so "1.10" is newer than "1.9.5". If either string fails to
    // parse, nothing counts as newer.
    return a && b && *a > *b;
}

// For example, version "1.2.0", size 5, hash "AB12…" and notes "Fixes" give the prefix followed by
// "1.2.0\n5\nab12…\nFixes". The hash is lowercased so its case doesn't change the signature, and
// no line feed follows the notes.
std::string signed_message(std::string_view version, uint64_t size, std::string_view sha256, std::string_view notes) {
    std::string out(kDomainPrefix);
    out += version;
    out += '\n';
    out += std::to_string(size);
    out += '\n';
    out += ascii_lower(sha256);
    out += '\n';
    out += notes;
    return out;
}

std::string sign_manifest(const Manifest& m, std::string_view secret_key) {
    const std::string msg = signed_message(m.version, m.size, m.sha256, m.notes);
    unsigned char sig[crypto_sign_BYTES];
    // The signature-length out-parameter is null because a detached Ed25519 signature always has
    // crypto_sign_BYTES (64) bytes.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                         reinterpret_cast<const unsigned char*>(secret_key.data()));
    return base64_encode(std::string_view(reinterpret_cast<const char*>(sig), sizeof sig));
}

Status verify_manifest(const Manifest& m, std::string_view public_key_hex) {
    // sodium_init may be called more than once; only a negative result means failure.
    if (sodium_init() < 0) return Error("the cryptography library failed to start");
    auto key = hex_decode(public_key_hex);
    // The built-in key must decode to 32 bytes and lie on the Ed25519 curve before it is used.
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES ||
        !crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key->data())))
        return Error("invalid built-in release key");

    // Whitespace around the signature text is trimmed before decoding.
    auto sig = base64_decode(trim(m.signature));
    if (!sig.ok()) return std::move(sig.error()).context("update signature is not valid base64");
    if (sig.value().size() != crypto_sign_BYTES) return Error("update signature has the wrong length");

    std::string msg = signed_message(m.version, m.size, m.sha256, m.notes);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.value().data()),
                                    reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                                    reinterpret_cast<const unsigned char*>(key->data())) != 0)
        return Error("update signature is invalid - refusing to install");

    // This is checked after the signature: the hash must be exactly 64 hex digits, the SHA-256
    // form that download_update compares the file against.
    if (m.sha256.size() != 64 || !hex_decode(m.sha256)) return Error("update manifest has a malformed hash");
    // Plain http only to this computer, judged on the parsed host: "http://127.0.0.1.evil.example"
    // and "http://127.0.0.1@evil.example" go elsewhere.
    std::string_view url = m.url;
    if (!(url.starts_with("https://") || (url.starts_with("http://") && is_loopback_http_url(url))))
        return Error("update download must use HTTPS");
    return {};
}

}  // namespace qm
