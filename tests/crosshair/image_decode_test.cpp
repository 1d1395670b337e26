// Background pictures: PNG and JPEG decode to RGBA; every other format, and the inputs that
// broke the decoder before, fail with an error instead of reading or writing outside.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "crosshair/image_decode.hpp"
#include "support/png_maker.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

std::string image(std::string_view name) {
    auto r = read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/images/" + std::string(name)));
    EXPECT_TRUE(r) << name;
    return r ? *r : std::string();
}

// A sample that differs by channel, row and column parity in both of its bytes.
uint16_t varied(int channel, bool odd, uint32_t row) {
    return static_cast<uint16_t>(((row * 37 + channel * 61 + (odd ? 101 : 0)) & 0xFF) << 8 |
                                 ((row * 11 + channel * 7 + (odd ? 3 : 0)) & 0xFF));
}

// The RGBA a decode of `spec` gives at (x, y): the high byte of each sample, grey spread over
// red, green and blue, and no alpha where the samples equal the tRNS colour at full depth.
std::array<uint8_t, 4> expected_rgba(const test::PngSpec& spec, uint32_t x, uint32_t y) {
    const int channels = test::png_channels(spec.color_type);
    const bool odd = (x & 1) != 0;
    auto at_depth = [&](int c) { return spec.depth == 16 ? spec.sample(c, odd, y) : spec.sample(c, odd, y) >> 8; };
    auto high = [&](int c) { return static_cast<uint8_t>(spec.sample(c, odd, y) >> 8); };
    const int colours = spec.color_type & 2 ? 3 : 1;
    std::array<uint8_t, 4> px{high(0), high(colours == 3 ? 1 : 0), high(colours == 3 ? 2 : 0), 255};
    if (channels == colours + 1) px[3] = high(colours);
    if (spec.trns) {
        bool same = true;
        for (int c = 0; c < colours; ++c) same = same && at_depth(c) == (*spec.trns)[c];
        if (same) px[3] = 0;
    }
    return px;
}

void expect_picture(const Result<DecodedImage>& img, const test::PngSpec& spec, uint32_t row_step = 1) {
    ASSERT_TRUE(img) << img.error().display();
    ASSERT_EQ(img->width, static_cast<int>(spec.width));
    ASSERT_EQ(img->height, static_cast<int>(spec.height));
    for (uint32_t y = 0; y < spec.height; y += row_step)
        for (uint32_t x : {0u, 1u, spec.width - 2, spec.width - 1}) {
            const uint8_t* got = &img->rgba[(static_cast<size_t>(y) * spec.width + x) * 4];
            const std::array<uint8_t, 4> want = expected_rgba(spec, x, y);
            ASSERT_EQ((std::array<uint8_t, 4>{got[0], got[1], got[2], got[3]}), want) << "x " << x << " y " << y;
        }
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

// Every colour type at 8 and 16 bits, interlaced or not, with a tRNS colour: 16-bit rows are
// kept at 8 bits as they are unfiltered, a tRNS colour compared at full depth first.
TEST(ImageDecode, EveryPngFormDecodesToItsRgba) {
    // Row 4's samples differ from row 3's in their low bytes only: at 16 bits a tRNS colour
    // taken from row 3 must not clear row 4.
    auto sample = [](int c, bool odd, uint32_t row) { return row == 4 ? varied(c, odd, 3) ^ 1 : varied(c, odd, row); };
    auto trns = [&](int depth, int colours) {
        std::array<uint16_t, 3> t{};
        for (int c = 0; c < colours; ++c) t[c] = depth == 16 ? sample(c, true, 3) : sample(c, true, 3) >> 8;
        return t;
    };
    struct Form {
        int color_type, depth;
        bool interlaced, trns;
    };
    const Form forms[] = {
        {0, 8, false, false}, {0, 16, true, true}, {0, 16, false, true}, {2, 8, true, true},   {2, 16, false, true},
        {2, 16, true, false}, {4, 8, false, false}, {4, 16, true, false}, {6, 8, true, false}, {6, 16, false, false},
        {6, 16, true, false},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(testing::Message() << "type " << f.color_type << ", " << f.depth << " bits"
                                        << (f.interlaced ? ", interlaced" : "") << (f.trns ? ", tRNS" : ""));
        test::PngSpec spec{13, 11, f.color_type, f.depth, f.interlaced, std::nullopt, sample};
        if (f.trns) spec.trns = trns(f.depth, f.color_type & 2 ? 3 : 1);
        expect_picture(decode_png(test::make_png(spec)), spec);
    }
}

// The largest form of an 8K picture fits the memory one decode may hold.
TEST(ImageDecode, An8KPictureIn16BitInterlacedRgbaFitsTheBudget) {
    const test::PngSpec spec{7680, 4320, 6, 16, true, std::nullopt, varied};
    const std::string png = test::make_png(spec);
    ASSERT_TRUE(test::wait_until([] { return decode_memory().live == 0; }));  // no other decode left
    reset_decode_memory_peak();
    const Result<DecodedImage> img = decode_png(png);
    expect_picture(img, spec, 37);
    EXPECT_LE(decode_memory().peak, kMaxDecodeMemory);
    RecordProperty("decoder_peak_mb", static_cast<int>(decode_memory().peak >> 20));
}

// A cancelled decode stops at the very row that sees the flag, in every stage of its work
// (inflating, unfiltering, de-interlacing, converting; every JPEG scan, its finish and its
// colours), and lets go of all it held.
TEST(ImageDecode, ACancelledDecodeStopsAtTheRowThatSeesIt) {
    const test::PngSpec interlaced{200, 120, 2, 16, true, std::array<uint16_t, 3>{1, 2, 3}, varied};
    const test::PngSpec grey{90, 60, 0, 8, false, std::nullopt, varied};
    struct Case {
        const char* name;
        std::string bytes;
        int height;
    };
    const Case cases[] = {
        {"16-bit interlaced PNG", test::make_png(interlaced), 120},
        {"grey PNG", test::make_png(grey), 60},
        {"baseline JPEG", image("plasma64.jpg"), 48},
        {"progressive JPEG", image("plasma64_progressive.jpg"), 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t rows = 0;
        DecodeLimits counting;
        counting.at_row = [&] { ++rows; };
        ASSERT_TRUE(decode_png_or_jpeg(c.bytes, counting));
        EXPECT_GE(rows, static_cast<uint64_t>(c.height));
        for (uint64_t at = 1; at <= rows; at += (rows + 6) / 7) {
            SCOPED_TRACE(at);
            std::atomic<bool> cancel{false};
            uint64_t seen = 0;
            DecodeLimits limits;
            limits.cancel = &cancel;
            limits.at_row = [&] {
                if (++seen == at) cancel = true;
            };
            const Result<DecodedImage> img = decode_png_or_jpeg(c.bytes, limits);
            ASSERT_FALSE(img);
            EXPECT_EQ(img.error().display(), "decoding image: cancelled");
            EXPECT_EQ(seen, at);
            EXPECT_TRUE(test::wait_until([] { return decode_memory().live == 0; }));
        }
    }
}

// A decode waiting for its turn behind another that holds it, then replaced itself (the user
// picks a third picture), leaves at once without the turn, the other still decoding.
TEST(ImageDecode, ADecodeCancelledWhileItWaitsLeavesWithoutItsTurn) {
    const std::string png = test::make_png({90, 60, 0, 8, false, std::nullopt, varied});
    ASSERT_TRUE(test::wait_until([] { return decode_memory().live == 0 && decode_memory().waiting == 0; }));
    std::atomic<bool> holding{false}, release{false}, cancel{false}, waiter_done{false};
    DecodeLimits holder_limits;
    // It holds its turn until released, outlasting every wait below.
    holder_limits.at_row = [&] {
        if (!holding.exchange(true)) test::wait_until([&] { return release.load(); }, [] {}, 10 * test::kWaitLimit);
    };
    Result<DecodedImage> held = Error("not run"), waited = Error("not run");
    std::thread holder([&] { held = decode_png(png, holder_limits); });
    EXPECT_TRUE(test::wait_until([&] { return holding.load(); }));
    DecodeLimits waiter_limits;
    waiter_limits.cancel = &cancel;
    std::thread waiter([&] {
        waited = decode_png(png, waiter_limits);
        waiter_done = true;
    });
    EXPECT_TRUE(test::wait_until([] { return decode_memory().waiting == 1; }));
    cancel = true;
    EXPECT_TRUE(test::wait_until([&] { return waiter_done.load(); }));
    release = true;
    holder.join();
    waiter.join();
    EXPECT_TRUE(held) << held.error().display();
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().display(), "decoding image: cancelled");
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
    const std::string scans = image("repeated_refinement_scans.jpg");
    const std::string png16 = image("interlaced16.png");
    std::atomic<bool> cancelled{true};
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t memory, jpeg_blocks;
        const std::atomic<bool>* cancel;
        std::string error;
    };
    const Case cases[] = {
        {"repeated scans", scans, kMaxDecodeMemory, 3u << 20, nullptr, "decoding image: too many scans"},
        // 8192 x 8192: the inflated data alone is more than the budget.
        {"16-bit interlaced", png16, kMaxDecodeMemory, kMaxJpegBlocks, nullptr,
         "decoding image: needs more than 512 MB of memory"},
        {"small memory", image("blue.jpg"), 4u << 20, kMaxJpegBlocks, nullptr, ""},
        {"cancelled", image("red.png"), kMaxDecodeMemory, kMaxJpegBlocks, &cancelled, "decoding image: cancelled"},
        {"cancelled JPEG", scans, kMaxDecodeMemory, kMaxJpegBlocks, &cancelled, "decoding image: cancelled"},
        {"first 600 bytes", scans.substr(0, 600), kMaxDecodeMemory, kMaxJpegBlocks, nullptr,
         "decoding image: the file is too short for a 8192 x 8192 picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeLimits limits;
        limits.memory = c.memory;
        limits.jpeg_blocks = c.jpeg_blocks;
        limits.cancel = c.cancel;
        Result<DecodedImage> img = decode_png_or_jpeg(c.bytes, limits);
        if (c.error.empty()) {
            EXPECT_TRUE(img) << img.error().display();
            continue;
        }
        ASSERT_FALSE(img);
        EXPECT_EQ(img.error().display(), c.error);
    }
    // A picture that needs more than the memory given is refused, not cut.
    DecodeLimits tiny;
    tiny.memory = 64;
    Result<DecodedImage> img = decode_png_or_jpeg(image("blue.jpg"), tiny);
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().display(), "decoding image: needs more than 64 bytes of memory");
}

}  // namespace
}  // namespace qm
