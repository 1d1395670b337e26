/*
 * Builds a whole PNG file in memory from a PngSpec. Each row's filter byte and samples go both
 * into a running Adler-32 sum and into one fixed-code deflate block, which the Deflater packs bit
 * by bit. The zlib stream is then wrapped as IDAT, between IHDR, an optional tRNS and IEND. chunk
 * frames each part with its length and a CRC-32. Since every row repeats two pixels, a row is the
 * literals of those pixels followed by back-references to them.
 */
#include "support/png_maker.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qm::test {
namespace {

// Most significant byte first, as PNG stores every length, CRC and IHDR number.
void put_be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s);
}

// Bitwise CRC-32 with the reflected polynomial; 0u - (c & 1) is all ones when the low bit is set,
// so the polynomial is applied without a branch.
uint32_t crc32(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void chunk(std::string& png, std::string_view type, std::string_view data) {
    put_be32(png, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length.
    const std::string body = std::string(type) + std::string(data);
    png += body;
    put_be32(png, crc32(body));
}

// Deflate with the fixed Huffman codes, bits written from the lowest.
class Deflater {
public:
    // Bytes 0 to 143 take 8-bit codes from 0x30, and 144 to 255 take 9-bit codes from 0x190.
    void literal(uint8_t b) { b < 144 ? code(0x30 + b, 8) : code(0x190 + b - 144, 9); }
    // A copy of `length` (3 to 258) bytes from `distance` (1 to 32) back.
    void match(uint32_t length, uint32_t distance) {
        static const uint16_t base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        // Searches down for the largest base not above length, so 258 stops at index 28 and 36
        // stops at 35, index 16.
        int s = 28;
        while (base[s] > length) --s;
        // For 36: index 16 gives (16 - 4) / 4 = 3 extra bits holding 1, and symbol 273.
        const int extra = s < 8 || s == 28 ? 0 : (s - 4) / 4;
        const int symbol = 257 + s;
        // Symbols 257 to 279 have 7-bit codes, and 280 to 285 have 8-bit codes from 0xC0.
        symbol < 280 ? code(symbol - 256, 7) : code(0xC0 + symbol - 280, 8);
        bits(length - base[s], extra);
        int d = 0;
        uint32_t d_base = 1;
        int d_extra = 0;
        for (;; ++d) {
            d_extra = d < 4 ? 0 : (d - 2) / 2;
            // Codes 0 to 3 stand for distances 1 to 4, and each later pair doubles the span.
            // Distance 6 stops at code 4: base 5, with 1 extra bit holding 1.
            d_base = d < 4 ? d + 1 : ((2u + (d & 1)) << d_extra) + 1;
            if (distance < d_base + (1u << d_extra)) break;
        }
        code(d, 5);
        bits(distance - d_base, d_extra);
    }
    void start() { bits(0b011, 3); }  // the last block, fixed codes
    std::string finish() {
        code(0, 7);  // the end of the block
        // Flushes the partial last byte; its unused high bits stay zero.
        if (count_) out_ += static_cast<char>(acc_);
        return out_;
    }

private:
    void bits(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            acc_ |= ((v >> i) & 1u) << count_;
            if (++count_ == 8) {
                out_ += static_cast<char>(acc_);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    // Huffman codes go highest bit first.
    void code(uint32_t c, int n) {
        for (int i = n - 1; i >= 0; --i) bits((c >> i) & 1u, 1);
    }

    std::string out_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

}  // namespace

int png_channels(int color_type) {
    switch (color_type) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

std::string make_png(const PngSpec& spec) {
    const int channels = png_channels(spec.color_type);
    // Bytes per pixel: 4 for 8-bit RGBA, 8 for 16-bit RGBA.
    const uint32_t bpp = static_cast<uint32_t>(channels * spec.depth / 8);
    Deflater z;
    z.start();
    uint32_t a = 1, b = 0;  // Adler-32
    auto row = [&](uint32_t y, uint32_t width, uint32_t x0, uint32_t dx) {
        std::vector<uint8_t> two;  // the row's first two pixels; the rest repeat them
        for (uint32_t i = 0; i < 2; ++i)
            for (int c = 0; c < channels; ++c) {
                // Both columns have the same parity whenever dx is even, as in every interlace
                // pass but the last.
                const uint16_t v = spec.sample(c, ((x0 + i * dx) & 1) != 0, y);
                if (spec.depth == 16) two.push_back(static_cast<uint8_t>(v >> 8));
                two.push_back(static_cast<uint8_t>(spec.depth == 16 ? v : v >> 8));
            }
        const uint32_t period = 2 * bpp;
        const uint32_t bytes = width * bpp;
        z.literal(0);  // no filter
        // The filter byte 0 leaves a unchanged and adds a to b.
        b = (b + a) % 65521;
        // 5552 bytes at most between reductions keep the sums within 32 bits.
        for (uint32_t k = 0, j = 0; k < bytes;) {
            for (const uint32_t end = std::min(bytes, k + 5552); k < end; ++k) {
                a += two[j];
                b += a;
                if (++j == period) j = 0;
            }
            a %= 65521;
            b %= 65521;
        }
        uint32_t k = 0;
        // After the first period bytes, each match at distance period copies the row's own earlier
        // bytes, and the overlap repeats them. Width 100 RGB gives 6 literals, a match of 258,
        // then one of 36.
        for (; k < bytes && k < period; ++k) z.literal(two[k]);
        for (; bytes - k >= 258; k += 258) z.match(258, period);
        if (bytes - k >= 3) {
            z.match(bytes - k, period);
            k = bytes;
        }
        // A tail of 1 or 2 bytes is shorter than any match, so it goes out as literals.
        for (; k < bytes; ++k) z.literal(two[k % period]);
    };
    if (!spec.interlaced) {
        for (uint32_t y = 0; y < spec.height; ++y) row(y, spec.width, 0, 1);
    } else {
        const uint32_t x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
        const uint32_t dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            // Counts the columns x0, x0 + dx, and so on, that lie below width. A pass with no
            // columns writes no rows or filter bytes; width 4, for example, skips the pass that
            // starts at column 4.
            const uint32_t w = spec.width > x0[p] ? (spec.width - x0[p] + dx[p] - 1) / dx[p] : 0;
            if (w == 0) continue;
            for (uint32_t y = y0[p]; y < spec.height; y += dy[p]) row(y, w, x0[p], dx[p]);
        }
    }
    // The zlib header, then the deflate data, then the big-endian Adler-32 of the uncompressed
    // rows.
    std::string idat = "\x78\x01" + z.finish();
    put_be32(idat, (b << 16) | a);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_be32(ihdr, spec.width);
    put_be32(ihdr, spec.height);
    ihdr += static_cast<char>(spec.depth);
    ihdr += static_cast<char>(spec.color_type);
    // Compression and filter method 0; the explicit length keeps both NULs.
    ihdr += std::string("\0\0", 2);
    ihdr += static_cast<char>(spec.interlaced ? 1 : 0);
    chunk(png, "IHDR", ihdr);
    if (spec.trns) {
        std::string t;
        // One 16-bit big-endian value per channel: one for grey, three for RGB.
        for (int c = 0; c < channels; ++c) {
            t += static_cast<char>((*spec.trns)[c] >> 8);
            t += static_cast<char>((*spec.trns)[c]);
        }
        chunk(png, "tRNS", t);
    }
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace qm::test
