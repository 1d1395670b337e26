// Background pictures: PNG and JPEG decode to RGBA; every other format, and the inputs that
// broke the decoder before, fail with an error instead of reading or writing outside.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "crosshair/image_decode.hpp"

namespace qm {
namespace {

std::string image(std::string_view name) {
    auto r = read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/images/" + std::string(name)));
    EXPECT_TRUE(r) << name;
    return r ? *r : std::string();
}

std::string seed(std::string_view name) {
    auto r = read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/fuzz/fuzz_image_file/" + std::string(name)));
    EXPECT_TRUE(r) << name;
    return r ? *r : std::string();
}

TEST(ImageDecode, PngAndJpegDecodeToRgba) {
    struct Case {
        const char* file;
        uint8_t r, g, b;
    };
    for (const Case& c : {Case{"red.png", 255, 0, 0}, Case{"green16.png", 0, 255, 0}, Case{"blue.jpg", 0, 0, 254}}) {
        SCOPED_TRACE(c.file);
        Result<DecodedImage> img = decode_png_or_jpeg(image(c.file));
        ASSERT_TRUE(img) << img.error().display();
        EXPECT_EQ(img->width, 3);
        EXPECT_EQ(img->height, 2);
        ASSERT_EQ(img->rgba.size(), 3u * 2u * 4u);
        EXPECT_NEAR(img->rgba[0], c.r, 2);
        EXPECT_NEAR(img->rgba[1], c.g, 2);
        EXPECT_NEAR(img->rgba[2], c.b, 2);
        EXPECT_EQ(img->rgba[3], 255);
    }
    EXPECT_TRUE(decode_png(image("red.png")));
}

TEST(ImageDecode, OtherFormatsAndHostileFilesAreErrors) {
    // A 16-bit greymap and a PSD (loaders no longer built), a JPEG whose Huffman table
    // declares 4080 codes (256 fit), a GIF and a BMP.
    std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0", 16) +
                      std::string(24 + 8, '\0');
    for (const std::string& bytes :
         {image("grey16.pnm"), image("crafted.psd"), image("dht4080.jpg"), std::string("GIF89a\x01\0\x01\0", 10), bmp,
          std::string(), std::string("\xff\xd8", 2), std::string("\x89PNG\r\n\x1a\n", 8)}) {
        Result<DecodedImage> img = decode_png_or_jpeg(bytes);
        ASSERT_FALSE(img) << bytes.substr(0, 8);
        EXPECT_TRUE(img.error().display().starts_with("decoding image: ")) << img.error().display();
    }
    // Map screenshots are PNG: a JPEG there is refused even though it would decode.
    EXPECT_FALSE(decode_png(image("blue.jpg")));

    // A valid picture whose data chunk claims a gigabyte it does not hold (and one cut short
    // in its last chunk) is refused by the lengths, before any buffer is sized by them.
    std::string png = image("red.png");
    const size_t idat = png.find("IDAT") - 4;
    std::string huge = png;
    huge.replace(idat, 4, std::string("\x40\0\0\0", 4));
    for (const std::string& bytes : {huge, png.substr(0, png.size() - 2)}) {
        Result<DecodedImage> img = decode_png(bytes);
        ASSERT_FALSE(img);
        EXPECT_EQ(img.error().display(), "decoding image: a PNG chunk runs past the end of the file");
    }
    EXPECT_TRUE(decode_png(png));
}

TEST(ImageDecode, SizeIsCheckedBeforePixelsAreMade) {
    // A PNG header claiming 16384 x 16384 (256 M pixels) and nothing behind it.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(16384) + be32(16384) +
                      std::string("\x08\x06\0\0\0", 5) + be32(0);
    Result<DecodedImage> img = decode_png(png);
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().display(), "image too large (16384 x 16384)");
}

// One decode stops at its memory, its work or a cancel, and a short file declaring a large
// picture is refused before the decoder sizes anything by it.
TEST(ImageDecode, LimitsOfOneDecode) {
    // An 8192 x 8192 progressive JPEG repeating one refinement scan 1000 times (each scan is a
    // million blocks), and a 16-bit interlaced RGBA PNG of the same size.
    const std::string scans = seed("repeated_refinement_scans.jpg");
    const std::string png16 = seed("interlaced16.png");
    std::atomic<bool> cancelled{true};
    struct Case {
        const char* name;
        std::string bytes;
        DecodeLimits limits;
        std::string error;
    };
    const Case cases[] = {
        {"repeated scans", scans, {kMaxDecodeMemory, 3u << 20, nullptr}, "decoding image: too many scans"},
        {"16-bit interlaced", png16, {}, "decoding image: needs more than 512 MB of memory"},
        {"small memory", image("blue.jpg"), {4u << 20, kMaxJpegBlocks, nullptr}, ""},
        {"cancelled", image("red.png"), {kMaxDecodeMemory, kMaxJpegBlocks, &cancelled}, "decoding image: cancelled"},
        {"cancelled JPEG", scans, {kMaxDecodeMemory, kMaxJpegBlocks, &cancelled}, "decoding image: cancelled"},
        {"first 600 bytes", scans.substr(0, 600), {}, "decoding image: the file is too short for a 8192 x 8192 picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<DecodedImage> img = decode_png_or_jpeg(c.bytes, c.limits);
        if (c.error.empty()) {
            EXPECT_TRUE(img) << img.error().display();
            continue;
        }
        ASSERT_FALSE(img);
        EXPECT_EQ(img.error().display(), c.error);
    }
    // A picture that needs more than the memory given is refused, not cut.
    Result<DecodedImage> img = decode_png_or_jpeg(image("blue.jpg"), {64, kMaxJpegBlocks, nullptr});
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().display(), "decoding image: needs more than 64 bytes of memory");
}

}  // namespace
}  // namespace qm
