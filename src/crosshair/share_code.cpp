/*
 * Converts a Crosshair to and from share-code text. Encoding packs the fields into 32 bytes
 * (checksum in byte 0, version 1 in byte 1), reads them as one big-endian number and writes it
 * after "CS" in base 57, least significant digit first. Decoding trims, chooses the own or the
 * legacy layout by the text's shape, turns the digits back into bytes with decode_code_chars,
 * checks checksum and version, and unpacks with clamping so every accepted code gives in-range
 * fields. Legacy codes hold 18 bytes in 25 digits, with two layouts chosen by their version byte.
 */
#include "crosshair/share_code.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text.hpp"

namespace qm {

namespace {

// A character's position here is its digit value, so 'A' is 0 and '9' is 56.
constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNOPQRSTUVWXYZabcdefhijkmnopqrstuvwxyz23456789";
static_assert(kAlphabet.size() == 57);

// 44 digits are the fewest that cover 32 bytes: 57^44 is about 2^256.7, while 43 digits reach only
// about 2^250.8.
constexpr size_t kOwnBytes = 32;
constexpr size_t kOwnChars = 44;
// Likewise 25 digits cover 18 bytes (about 2^145.8 against 2^144), and 24 would not (about 2^140).
constexpr size_t kLegacyBytes = 18;
constexpr size_t kLegacyChars = 25;

// Digit value of each byte, -1 for bytes outside the alphabet.
constexpr std::array<int8_t, 256> kDigitOf = [] {
    // Value-initialised, then filled, so every byte outside the alphabet maps to -1.
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}();

// The low 8 bits of the sum of every byte after byte 0; byte 0 holds the checksum, so it is left
// out of it.
uint8_t checksum(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (size_t i = 1; i < bytes.size(); ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

// A share fraction in percent: raised to `lower` (which also catches not-a-number), 100
// above 1, else rounded half away from zero.
unsigned percent(float v, float lower) {
    if (!(v >= lower)) v = lower;
    if (v > 1.0f) return 100;
    return static_cast<unsigned>(std::round(v * 100.0f));
}

unsigned scope_dot_byte(float v) {
    if (!(v >= 0.1f)) v = 0.1f;
    if (v > 2.0f) return 190;
    return static_cast<unsigned>(std::round(v * 100.0f)) - 10;
}

std::array<uint8_t, kOwnBytes> pack(const Crosshair& c) {
    std::array<uint8_t, kOwnBytes> b{};
    // Byte 1 is the version; decode_share_code accepts only 1.
    b[1] = 1;
    // A zero height would make a code that no reader accepts; readers raise anything below
    // 240 to 240, so that is what it is written as.
    uint16_t height = c.screen_height == 0 ? 240 : c.screen_height;
    // Screen height, little-endian over bytes 2 and 3.
    b[2] = static_cast<uint8_t>(height);
    b[3] = static_cast<uint8_t>(height >> 8);
    // Style in the low 5 bits (capped at 9), then follow-recoil, center-dot and T-style in bits 5,
    // 6 and 7.
    b[4] = static_cast<uint8_t>(std::min<unsigned>(c.style, 9) | unsigned(c.follow_recoil) << 5 |
                                unsigned(c.center_dot) << 6 | unsigned(c.t_style) << 7);
    std::copy(c.color.begin(), c.color.end(), b.begin() + 5);
    std::copy(c.outline_color.begin(), c.outline_color.end(), b.begin() + 9);
    // Thickness in the low 6 bits (capped at 32), outline mode in the top 2 (capped at 2).
    b[13] = static_cast<uint8_t>(std::min<unsigned>(c.thickness, 32) | std::min<unsigned>(c.outline_mode, 2) << 6);
    // Clamped, then kept as 16-bit two's complement, so a gap of -1 becomes bytes 0xFF 0xFF.
    auto gap = static_cast<uint16_t>(std::clamp<int>(c.gap, -3840, 3840));
    b[14] = static_cast<uint8_t>(gap);
    b[15] = static_cast<uint8_t>(gap >> 8);
    b[16] = c.length;
    b[17] = c.dynamic_spread_limit;
    // 29 bits: split distance in bits 0-6, the inner alpha percent in 7-13, the outer alpha
    // percent minus 30 in 14-20 (raised to 0.3 first so the subtraction cannot wrap), the size
    // ratio percent in 21-27 and the scope-dot flag in bit 28.
    uint32_t packed = std::min<unsigned>(c.split_distance, 127) | percent(c.inner_split_alpha, 0.0f) << 7 |
                      (percent(c.outer_split_alpha, 0.3f) - 30) << 14 | percent(c.split_size_ratio, 0.0f) << 21 |
                      unsigned(c.scope_dot_use_crosshair_color) << 28;
    for (int i = 0; i < 4; ++i) b[18 + i] = static_cast<uint8_t>(packed >> (8 * i));
    b[22] = static_cast<uint8_t>(scope_dot_byte(c.scope_dot_scale));
    // The checksum goes last, once every other byte is set; bytes 23 to 31 stay zero.
    b[0] = checksum(b);
    return b;
}

// Mirrors pack, capping each field at the range pack writes, so a code made by hand with larger
// values still gives in-range fields.
Crosshair unpack_own(const std::array<uint8_t, kOwnBytes>& b) {
    Crosshair c;
    c.screen_height = std::max<uint16_t>(static_cast<uint16_t>(b[2] | b[3] << 8), 240);
    c.style = std::min<uint8_t>(b[4] & 0x1f, 9);
    c.follow_recoil = b[4] >> 5 & 1;
    c.center_dot = b[4] >> 6 & 1;
    c.t_style = b[4] >> 7 & 1;
    std::copy(b.begin() + 5, b.begin() + 9, c.color.begin());
    std::copy(b.begin() + 9, b.begin() + 13, c.outline_color.begin());
    c.thickness = std::min<uint8_t>(b[13] & 0x3f, 32);
    c.outline_mode = std::min<uint8_t>(b[13] >> 6, 2);
    // Read as a signed 16-bit value before the clamp, so 0xFFFF gives -1.
    c.gap = static_cast<int16_t>(std::clamp<int>(static_cast<int16_t>(b[14] | b[15] << 8), -3840, 3840));
    c.length = b[16];
    c.dynamic_spread_limit = b[17];
    uint32_t v = uint32_t(b[18]) | uint32_t(b[19]) << 8 | uint32_t(b[20]) << 16 | uint32_t(b[21]) << 24;
    c.split_distance = static_cast<uint8_t>(v & 0x7f);
    c.inner_split_alpha = static_cast<float>(std::min<uint32_t>(v >> 7 & 0x7f, 100)) / 100.0f;
    // Stored minus 30 and capped at 70, so the result runs from 0.3 to 1.0.
    c.outer_split_alpha = static_cast<float>(std::min<uint32_t>(v >> 14 & 0x7f, 70) + 30) / 100.0f;
    c.split_size_ratio = static_cast<float>(std::min<uint32_t>(v >> 21 & 0x7f, 100)) / 100.0f;
    c.scope_dot_use_crosshair_color = v >> 28 & 1;
    c.scope_dot_scale = std::min(static_cast<float>(b[22] + 10) / 100.0f, 2.0f);
    return c;
}

// Lengths of the classic legacy layout are tenths of a unit; 2.25 pixels per unit at 1080 lines.
long legacy_pixels(double tenths, double offset = 0.0) { return std::lround(tenths / 10.0 * 2.25 + offset); }

Crosshair unpack_legacy_classic(const std::array<uint8_t, kLegacyBytes>& l) {
    static constexpr std::array<std::array<uint8_t, 3>, 5> kColors{{
        {250, 50, 50}, {50, 250, 50}, {250, 250, 50}, {50, 50, 250}, {50, 250, 250},
    }};
    static constexpr std::array<uint8_t, 8> kStyles{0, 4, 0, 0, 4, 2, 0, 0};
    Crosshair c;
    // The low 3 bits of byte 10 pick one of five preset colours; values 5 to 7 take the colour
    // from bytes 4 to 6.
    unsigned color_index = l[10] & 7;
    if (color_index < kColors.size()) {
        std::copy(kColors[color_index].begin(), kColors[color_index].end(), c.color.begin());
    } else {
        c.color = {l[4], l[5], l[6], 0};
    }
    // Alpha comes from byte 7 only when bit 6 of byte 13 is set; otherwise the colour is opaque.
    c.color[3] = (l[13] >> 6 & 1) ? l[7] : 255;
    c.outline_color = {0, 0, 0, 255};
    c.outline_mode = l[10] >> 3 & 1;
    c.inner_split_alpha = static_cast<float>(l[10] >> 4) / 10.0f;
    c.outer_split_alpha = std::max(static_cast<float>(l[11] & 0xf) / 10.0f, 0.3f);
    c.split_size_ratio = static_cast<float>(l[11] >> 4) / 10.0f;
    c.scope_dot_scale = 1.0f;
    // Byte 2 is signed tenths; for example -10 gives -1.0 x 2.25 + 4.5 = 2.25, rounded to a gap of
    // 2.
    c.gap = static_cast<int16_t>(std::clamp<long>(legacy_pixels(static_cast<int8_t>(l[2]), 4.5), 0, 32767));
    c.screen_height = 1080;
    c.style = kStyles[l[13] >> 1 & 7];
    c.length = static_cast<uint8_t>(std::clamp<long>(legacy_pixels(l[14]), 0, 255));
    long t = std::clamp<long>(legacy_pixels(l[12]), 0, 255);
    // Thickness is kept between 1 and 32: byte 2 gives 0.45, which rounds to 0 and becomes 1.
    c.thickness = static_cast<uint8_t>(t == 0 ? 1 : std::min<long>(t, 32));
    c.dynamic_spread_limit = 255;
    c.split_distance = l[8] & 7;
    c.follow_recoil = l[8] >> 7 & 1;
    c.center_dot = l[13] >> 4 & 1;
    c.t_style = l[13] >> 7 & 1;
    c.scope_dot_use_crosshair_color = false;
    return c;
}

// Fields are copied as they stand, without unit conversion, which is why decode_legacy reports
// these as not converted.
Crosshair unpack_legacy_v3v4(const std::array<uint8_t, kLegacyBytes>& l, unsigned version) {
    Crosshair c;
    c.color = {l[3], l[4], l[5], l[6]};
    c.outline_color = {0, 0, 0, 255};
    c.gap = l[7];
    c.length = l[8];
    c.dynamic_spread_limit = l[9];
    c.split_distance = l[10] & 0x7f;
    // Inner alpha spans two bytes: bit 7 of byte 10 and the low 4 bits of byte 11 make a 5-bit
    // count of twentieths.
    unsigned inner = (unsigned(l[11]) << 8 | l[10]) >> 7 & 0x1f;
    c.inner_split_alpha = static_cast<float>(inner) / 20.0f;
    c.outer_split_alpha = static_cast<float>((l[11] >> 4) + 6) / 20.0f;
    c.split_size_ratio = static_cast<float>(l[12] & 0x7f) / 100.0f;
    // Low nibble of byte 13 doubled plus the top bit of byte 12: nibble 3 with bit 1 gives 7.
    c.thickness = static_cast<uint8_t>((l[13] & 0xf) * 2 + (l[12] >> 7));
    c.style = std::min<uint8_t>(l[2] & 0xf, 9);
    c.follow_recoil = l[2] >> 4 & 1;
    c.center_dot = l[2] >> 6 & 1;
    c.t_style = l[2] >> 7 & 1;
    // Version 4 keeps the outline mode in bits 4-5 of byte 13; version 3 keeps it in bit 5 of byte
    // 2.
    c.outline_mode = version == 4 ? std::min<uint8_t>(l[13] >> 4 & 3, 2) : (l[2] >> 5 & 1);
    c.screen_height = std::max<uint16_t>(static_cast<uint16_t>(l[14] | l[15] << 8), 240);
    c.scope_dot_scale = 1.0f;
    c.scope_dot_use_crosshair_color = false;
    return c;
}

Result<DecodedShareCode> decode_legacy(std::string_view body) {
    std::string digits;
    digits.reserve(kLegacyChars);
    for (char ch : body) {
        // Dashes are dropped wherever they stand, so only the count of the remaining digits is
        // checked.
        if (ch != '-') digits += ch;
    }
    if (digits.size() != kLegacyChars) return Error("legacy codes look like CSGO-xxxxx-xxxxx-xxxxx-xxxxx-xxxxx");
    std::array<uint8_t, kLegacyBytes> l;
    QM_TRY_VOID(decode_code_chars(digits, l));
    if (l[0] != checksum(l)) return Error("crosshair code checksum mismatch (typo?)");
    // Byte 1 selects the layout; only the classic one is flagged as converted, since its lengths
    // were scaled to pixels.
    switch (l[1]) {
        case 1: return DecodedShareCode{unpack_legacy_classic(l), true};
        case 3:
        case 4: return DecodedShareCode{unpack_legacy_v3v4(l, l[1]), false};
        default: return Error(fmt::format("unsupported legacy crosshair version {}", l[1]));
    }
}

}  // namespace

Status decode_code_chars(std::string_view chars, std::span<uint8_t> out) {
    // The number in 32-bit limbs, least significant first; the top limb may hold fewer bytes.
    constexpr size_t kMaxLimbs = 8;
    // limbs is n / 4 rounded up and top_bits is the bits the top limb may use: 18 bytes give 5
    // limbs with 16 top bits, 32 bytes give 8 limbs with all 32.
    const size_t n = out.size();
    const size_t limbs = (n + 3) / 4;
    if (limbs > kMaxLimbs) return Error("code is out of range");
    const unsigned top_bits = static_cast<unsigned>(8 * (n - 4 * (limbs - 1)));
    std::array<uint32_t, kMaxLimbs> num{};
    // Walks from the last character to the first, multiplying by 57 and adding, so the first
    // character is the least significant digit.
    for (size_t i = chars.size(); i-- > 0;) {
        auto byte = static_cast<unsigned char>(chars[i]);
        int digit = kDigitOf[byte];
        if (digit < 0) {
            std::string shown;
            append_utf8(shown, byte);  // one byte shown as the character of that value
            return Error(fmt::format("invalid character '{}' in code", shown));
        }
        uint64_t carry = static_cast<uint64_t>(digit);
        for (size_t k = 0; k < limbs; ++k) {
            uint64_t v = uint64_t(num[k]) * 57 + carry;
            num[k] = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        // The value never shrinks as digits are added, so checking after each step catches a code
        // too large for n bytes before any carry is lost.
        if (carry != 0 || (top_bits < 32 && num[limbs - 1] >> top_bits != 0)) return Error("code is out of range");
    }
    // Writes big-endian: out[0] takes the most significant byte.
    for (size_t k = 0; k < n; ++k) {
        size_t p = n - 1 - k;  // byte position from the least significant end
        out[k] = static_cast<uint8_t>(num[p / 4] >> (8 * (p % 4)));
    }
    return {};
}

std::string encode_share_code(const Crosshair& c) {
    auto bytes = pack(c);
    // Big-endian 32-bit limbs, most significant first.
    std::array<uint32_t, 8> num;
    // The 32 packed bytes become eight big-endian 32-bit limbs.
    for (size_t k = 0; k < num.size(); ++k) {
        num[k] = uint32_t(bytes[4 * k]) << 24 | uint32_t(bytes[4 * k + 1]) << 16 | uint32_t(bytes[4 * k + 2]) << 8 |
                 uint32_t(bytes[4 * k + 3]);
    }
    // Prefilled with 'A', the digit 0.
    std::string out(2 + kOwnChars, 'A');
    out[0] = 'C';
    out[1] = 'S';
    // Five digits per long division: 57^5 < 2^30, so the remainder and a limb fit in 64 bits.
    constexpr uint64_t kChunk = 57ull * 57 * 57 * 57 * 57;
    size_t pos = 2;
    // Each pass divides the whole number by 57^5 (601,692,057) and spends the remainder on up to
    // five digits, so the 44 digits take nine passes.
    while (pos < out.size()) {
        uint64_t rem = 0;
        for (auto& limb : num) {
            uint64_t cur = rem << 32 | limb;
            limb = static_cast<uint32_t>(cur / kChunk);
            rem = cur % kChunk;
        }
        // The bound on pos stops the last pass after four digits, since 44 is 8 x 5 + 4.
        for (int d = 0; d < 5 && pos < out.size(); ++d) {
            out[pos++] = kAlphabet[rem % 57];
            rem /= 57;
        }
    }
    return out;
}

Result<DecodedShareCode> decode_share_code(std::string_view text) {
    std::string_view t = trim(text);
    // A 46-byte "CS" text without dashes is always an own code, even when its lowest digits
    // happen to spell "GO".
    bool own_shape = t.size() == 2 + kOwnChars && t.starts_with("CS") && t.find('-') == std::string_view::npos;
    // Only text that is not of the own shape and starts with "CSGO" is read as legacy.
    if (!own_shape && t.starts_with("CSGO")) return decode_legacy(t.substr(4));
    if (!t.starts_with("CS")) return Error("not a crosshair code (should start with CS)");
    if (t.size() != 2 + kOwnChars) return Error("CS2 crosshair codes are CS followed by 44 characters");
    std::array<uint8_t, kOwnBytes> b;
    QM_TRY_VOID(decode_code_chars(t.substr(2), b));
    if (b[0] != checksum(b)) return Error("crosshair code checksum mismatch (typo?)");
    if (b[1] != 1) return Error(fmt::format("unsupported crosshair code version {}", b[1]));
    // A zero height is refused; pack never writes one.
    if ((b[2] | b[3]) == 0) return Error("crosshair code has no screen height");
    return DecodedShareCode{unpack_own(b), false};
}

}  // namespace qm
