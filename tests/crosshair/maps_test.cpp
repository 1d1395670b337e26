/*
 * Checks the reading of a VPK directory for map screenshot textures, the reading of one such PNG
 * from the directory file or a numbered archive part, the naming of maps and screenshots, and the
 * listing of a user's own screenshots. Small little-endian writers build directories in memory.
 * make_vpk lays out a tree of extension, path and file records behind a version 2 header. Each
 * test can then parse that tree, cut it short, corrupt single bytes, or write it beside archive
 * parts in a temporary game folder.
 */
#include "crosshair/maps.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace qm {
namespace {

// Little-endian, the byte order of every number in the header and the records.
void put_u16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}
void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
// Every text in the tree ends with a NUL; an empty text closes a level of files, paths or
// extensions.
void put_str(std::string& s, std::string_view t) {
    s += t;
    s += '\0';
}

constexpr std::string_view kShots = "panorama/images/map_icons/screenshots/1080p";
// The eight-byte PNG signature followed by filler; the reader is expected to hand back exactly
// these bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDRdata";

struct File {
    std::string name;
    uint16_t archive;
    uint32_t offset;
    uint32_t length;
    std::string preload;
};

// One file record: name, a zero CRC, preload count, archive index, offset, length and the 0xffff
// terminator, then the preload bytes, whose count must match the size written before them.
void put_file(std::string& tree, const File& f) {
    put_str(tree, f.name);
    put_u32(tree, 0);
    put_u16(tree, static_cast<uint16_t>(f.preload.size()));
    put_u16(tree, f.archive);
    put_u32(tree, f.offset);
    put_u32(tree, f.length);
    put_u16(tree, 0xffff);
    tree += f.preload;
}

// A version 2 directory: the screenshots path under vtex_c (plus a decoy path and extension),
// followed by `trailing` as the data behind the tree.
std::string make_vpk(const std::vector<File>& shots, const std::string& trailing = {}) {
    std::string tree;
    put_str(tree, "vtex_c");
    put_str(tree, "materials/other");
    // Sits under vtex_c but outside the screenshots path, so it must not be listed.
    put_file(tree, {"de_decoy_png", 1, 0, 4, ""});
    put_str(tree, "");
    put_str(tree, std::string(kShots));
    for (const File& f : shots) put_file(tree, f);
    // The first empty text ends the files of kShots, the second ends the paths of vtex_c.
    put_str(tree, "");
    put_str(tree, "");
    // The right path under the png extension: de_wrongext_png must not be listed either.
    put_str(tree, "png");
    put_str(tree, std::string(kShots));
    put_file(tree, {"de_wrongext_png", 1, 0, 4, ""});
    // Ends the files, then the paths of png, then the extensions.
    put_str(tree, "");
    put_str(tree, "");
    put_str(tree, "");
    std::string out;
    // A 28-byte header: signature, version 2, tree size, and the four zero fields that version 2
    // adds after the 12-byte version 1 header.
    put_u32(out, 0x55aa1234);
    put_u32(out, 2);
    put_u32(out, static_cast<uint32_t>(tree.size()));
    for (int i = 0; i < 4; ++i) put_u32(out, 0);
    return out + tree + trailing;
}

TEST(VpkDirectory, ListsScreenshotsInMapOrderWithAbsoluteOffsets) {
    const std::string vpk = make_vpk({
        {"cs_office_png", 3, 16, 4, ""},
        {"de_inferno_png", 3, 0, 4, ""},
        {"de_dust2_png", 0x7fff, 100, 8, "pre"},
        {"de_ancient_png", 3, 0, 4, ""},
        {"de_nuke", 3, 0, 4, ""},  // not "_png"
        {"_png", 3, 0, 4, ""},     // an empty map name still counts
    });
    Result<std::vector<VpkEntry>> r = parse_vpk_map_screenshots(vpk);
    ASSERT_TRUE(r) << r.error().display();
    std::vector<std::string> names;
    for (const VpkEntry& e : *r) names.push_back(e.name);
    // Names lose their _png suffix, and de_nuke, lacking it, is dropped. The expected order puts
    // the de_ maps first alphabetically, then the rest, with the empty name before cs_office.
    EXPECT_EQ(names, (std::vector<std::string>{"de_ancient", "de_dust2", "de_inferno", "", "cs_office"}));
    const VpkEntry& dust = (*r)[1];
    // Archive 0x7fff means the data lies in the directory file itself, so its offset becomes
    // absolute: 100 plus the 28-byte header plus the tree. With no trailing data, the tree is
    // every byte after the header.
    const uint32_t tree_size = static_cast<uint32_t>(vpk.size() - 28);
    EXPECT_EQ(dust.offset, 100 + 28 + tree_size);
    EXPECT_EQ(dust.preload, "pre");
    EXPECT_EQ(dust.archive_index, 0x7fff);
    // An offset into an archive part (here part 3) stays as written.
    EXPECT_EQ((*r)[4].offset, 16u);
}

TEST(VpkDirectory, HeaderErrorsAndEmptyTrees) {
    EXPECT_EQ(parse_vpk_map_screenshots("short").error().display(), "not a VPK file");
    std::string bad = make_vpk({});
    // Breaks the signature.
    bad[0] = 0;
    EXPECT_EQ(parse_vpk_map_screenshots(bad).error().display(), "not a VPK file");
    std::string v3 = make_vpk({});
    // The low byte of the version field.
    v3[4] = 3;
    EXPECT_EQ(parse_vpk_map_screenshots(v3).error().display(), "unsupported VPK version 3");
    // A version 1 header is 12 bytes; a zero tree size gives an empty list, not an error.
    std::string empty;
    put_u32(empty, 0x55aa1234);
    put_u32(empty, 1);
    put_u32(empty, 0);
    ASSERT_TRUE(parse_vpk_map_screenshots(empty));
    EXPECT_TRUE(parse_vpk_map_screenshots(empty)->empty());
    // Only decoys: the directory parses, and nothing is listed.
    ASSERT_TRUE(parse_vpk_map_screenshots(make_vpk({})));
    EXPECT_TRUE(parse_vpk_map_screenshots(make_vpk({}))->empty());
}

TEST(VpkDirectory, EveryTruncationFailsCleanly) {
    // Cut anywhere inside the tree (records, preload bytes, texts, the v2 header): an error,
    // never a read outside the data.
    const std::string vpk = make_vpk({{"de_dust2_png", 3, 0, 4, std::string(40, 'p')}});
    // Each prefix from 12 bytes up to one byte short of the whole must fail.
    for (size_t n = 12; n + 1 < vpk.size(); ++n) {
        Result<std::vector<VpkEntry>> r = parse_vpk_map_screenshots(std::string_view(vpk).substr(0, n));
        EXPECT_FALSE(r) << n;
    }
    // A record whose preload count runs past the end.
    std::string huge = make_vpk({{"de_dust2_png", 3, 0, 4, ""}});
    // Skips the 12-byte name and its NUL, then the 4-byte CRC, landing on the 16-bit preload
    // count, which is set to 65535 here.
    const size_t at = huge.find("de_dust2_png") + 13 + 4;
    huge[at] = '\xff';
    huge[at + 1] = '\xff';
    EXPECT_EQ(parse_vpk_map_screenshots(huge).error().display(), "corrupt VPK directory");
}

TEST(VpkDirectory, ReadsThePngFromTheDirectoryAndFromArchiveParts) {
    test::TempDir tmp;
    // The dir-file entry: preload holds the texture header, the rest lies behind the tree.
    const std::string body = "\x01\x02" + kPng;
    // Dust2's data is the preload VTEX followed by body behind the tree; the reader must skip the
    // bytes before the PNG signature and return kPng alone.
    const std::string vpk =
        make_vpk({{"de_dust2_png", 0x7fff, 0, static_cast<uint32_t>(body.size()), "VTEX"},
                  {"de_mirage_png", 3, 5, static_cast<uint32_t>(kPng.size()), ""},
                  {"de_train_png", 3, 0, 5, ""},
                  {"de_vertigo_png", 7, 0, 4, ""},
                  {"de_far_png", 3, 4000000000u, 4, ""},
                  {"de_huge_png", 3, 0, 4000000000u, ""}},
                 body);
    tmp.write("game/csgo/pak01_dir.vpk", vpk);
    // Part 3 holds five filler bytes and then the PNG, so de_mirage at offset 5 finds the picture,
    // while de_train, reading only the first five bytes, finds none.
    tmp.write("game/csgo/pak01_003.vpk", "xxxxx" + kPng);
    const std::filesystem::path game = tmp / "game" / "csgo";
    Result<std::vector<VpkEntry>> list = list_map_screenshots(game);
    ASSERT_TRUE(list) << list.error().display();
    auto entry = [&](std::string_view n) {
        for (const VpkEntry& e : *list)
            if (e.name == n) return e;
        ADD_FAILURE() << n;
        return VpkEntry{};
    };
    EXPECT_EQ(*read_vpk_png(game, entry("de_dust2")), kPng);
    EXPECT_EQ(*read_vpk_png(game, entry("de_mirage")), kPng);
    EXPECT_EQ(read_vpk_png(game, entry("de_train")).error().display(), "texture is not PNG-backed");
    Result<std::string> missing = read_vpk_png(game, entry("de_vertigo"));
    ASSERT_FALSE(missing);
    // Part 7 does not exist; part numbers are padded to three digits.
    EXPECT_EQ(missing.error().chain().front(), "opening " + path_display(game / "pak01_007.vpk"));
    // Data past the file's end, and a length no picture may have, fail before anything is allocated.
    EXPECT_EQ(read_vpk_png(game, entry("de_far")).error().display(), "failed to fill whole buffer");
    EXPECT_EQ(read_vpk_png(game, entry("de_huge")).error().display(), "file too large (over 64 MB)");

    // A folder with no directory file fails while reading it.
    EXPECT_EQ(list_map_screenshots(tmp / "nowhere").error().chain().front(), "reading pak01_dir.vpk");
    EXPECT_EQ(vpk_archive_name(123), "pak01_123.vpk");
}

TEST(MapNames, PrettyNamesAndLabels) {
    const std::pair<std::string_view, std::string_view> pretty[] = {
        {"de_dust2", "Dust II"}, {"cs_office", "Office"},    {"de_mirage", "Mirage"},
        {"de_de_nuke", "Nuke"},  {"cs_de_x", "De X"},        {"ar_pool_day", "Pool Day"},
        {"de_a__b", "A  B"},     {"de_\xC3\x9F" "x", "SSx"},
    };
    // Prefixes such as de_, cs_ and ar_ go, and each underscore becomes one space. Words start
    // upper case, where ß becomes SS; de_dust2 gets its own name.
    for (auto [in, out] : pretty) EXPECT_EQ(pretty_map_name(in), out) << in;
    const std::pair<std::string_view, std::string_view> labels[] = {
        {"de_dust2_1", "Dust II #2"}, {"de_shoots_night_2", "Shoots (night) #3"}, {"de_train_x1", "Train X1"},
        {"de_mirage_", "Mirage"},     {"de_dust2_0", "Dust II #1"},                {"de_x_99999999999", "X"},
        {"de_inferno", "Inferno"},
    };
    // A trailing number becomes a 1-based count (_0 is #1, _1 is #2) and _night becomes (night). A
    // number mixed with letters stays a word, a trailing underscore vanishes, and a number too
    // long is dropped without a count.
    for (auto [in, out] : labels) EXPECT_EQ(screenshot_label(in), out) << in;
}

TEST(UserScreenshots, PngAndJpgGreatestFirst) {
    test::TempDir tmp;
    const std::string dir = "760/remote/730/screenshots/";
    // Only .jpg and .png in any case count; .jpeg, .txt and a file named just .jpg do not.
    for (const char* f : {"20240101_1.jpg", "20240102_1.PNG", "photo.jpeg", "notes.txt", ".jpg"})
        tmp.write(dir + f, "x");
    std::vector<std::filesystem::path> shots = list_user_screenshots(tmp.path());
    ASSERT_EQ(shots.size(), 2u);
    // Greatest file name first, so the later-dated shot leads.
    EXPECT_EQ(shots[0].filename(), "20240102_1.PNG");
    EXPECT_EQ(shots[1].filename(), "20240101_1.jpg");
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(list_user_screenshots(tmp / "missing").empty());
}

}  // namespace
}  // namespace qm
