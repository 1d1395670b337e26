#include "crosshair/page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fs.hpp"
#include "crosshair/share_code.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"
#include "support/png_maker.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

constexpr std::string_view kConvars =
    "\"config\"\n{\n\t\"convars\"\n\t{\n\t\t\"cl_crosshair_length\"\t\t\"3\"\n\t\t\"sensitivity\"\t\t\"2.1\"\n\t}\n}\n";

std::string image_fixture(const char* name) {
    return *read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/images/" + name));
}

// Waits for the picture job to end: its picture, or none when it failed.
std::optional<LoadedPreviewImage> wait_for_picture(CrosshairPage& page) {
    std::optional<LoadedPreviewImage> got;
    EXPECT_TRUE(test::wait_until([&] {
        got = page.take_preview_image();
        return !page.image_loading();
    }));
    return got;
}

TEST(CrosshairPage, ImportTakesACodeOnlyWhenItLooksLikeOne) {
    Crosshair other;
    other.gap = -5;
    const std::string code = encode_share_code(other);

    Crosshair c;
    ASSERT_EQ(*import_crosshair_text("\t" + code + " \n", c), "Crosshair imported.");
    EXPECT_EQ(c, other);

    // A code that does not decode is an error and changes nothing.
    c = Crosshair{};
    EXPECT_FALSE(import_crosshair_text("CSbogus", c));
    EXPECT_EQ(c, Crosshair{});
    // With a space inside it is not a code: the commands road finds nothing.
    EXPECT_EQ(import_crosshair_text(code.substr(0, 8) + " " + code.substr(8), c).error().display(), kNoCrosshairFound);
    EXPECT_EQ(c, Crosshair{});
    ASSERT_EQ(*import_crosshair_text("cl_crosshair_gap 2", c), "Crosshair imported from console commands.");
    EXPECT_EQ(c.gap, 2);
}

TEST(CrosshairPage, ApplyInGameWritesTheCfgAndCopiesTheExecLine) {
    test::TempDir tmp;
    const std::filesystem::path steam = tmp / "steam";
    const std::filesystem::path game_cfg =
        steam / "steamapps" / "common" / std::string(kCs2InstallFolder) / "game" / "csgo" / "cfg";
    std::filesystem::create_directories(game_cfg);

    std::string copied;
    Result<std::string> r = apply_crosshair_in_game(steam, Crosshair{}, [&](std::string_view t) { copied = t; });
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(copied, "exec qm_crosshair");
    EXPECT_NE(read_file(game_cfg / "qm_crosshair.cfg")->find("cl_crosshair_length 7"), std::string::npos);
    copied.clear();
    EXPECT_EQ(apply_crosshair_in_game(std::nullopt, Crosshair{}, [&](std::string_view t) { copied = t; })
                  .error()
                  .display(),
              "CS2 install folder not found");
    EXPECT_TRUE(copied.empty());
}

TEST(CrosshairPage, LibraryNamesAndCodePrefixes) {
    EXPECT_EQ(library_entry_name("  mine ", 0), "mine");
    EXPECT_EQ(library_entry_name(" \t", 3), "Crosshair 4");
    EXPECT_EQ(code_prefix("CSabcdefghijkl"), "CSabcdefgh");
    EXPECT_EQ(code_prefix("CSabcdefg\xC3\xA9xyz"), "CSabcdefg");
    EXPECT_EQ(code_prefix("short"), "short");
}

// After every change of the library the decodes are what decoding every code afresh gives.
TEST(CrosshairPage, LibraryDecodesFollowTheCodes) {
    Crosshair a;
    a.gap = -3;
    Crosshair b;
    b.style = 2;
    const std::vector<std::vector<std::string>> steps = {
        {encode_share_code(a), "CSbad", ""},
        {encode_share_code(b), "CSbad", "", encode_share_code(a)},  // one changed, one added
        {"CSbad", encode_share_code(b)},                            // shrunk, both slots changed
        {},
        {encode_share_code(a)},
    };
    LibraryDecodes decodes;
    for (size_t s = 0; s < steps.size(); ++s) {
        SCOPED_TRACE(s);
        const std::vector<std::string>& codes = steps[s];
        // Each row in view asks for its own slot.
        for (size_t i = 0; i < codes.size(); ++i) {
            const std::optional<Crosshair>& got = library_decode(decodes, codes.size(), i, codes[i]);
            ASSERT_EQ(decodes.crosshairs.size(), codes.size());
            Result<DecodedShareCode> d = decode_share_code(codes[i]);
            EXPECT_EQ(got, d ? std::optional<Crosshair>(d->crosshair) : std::nullopt) << i;
        }
    }
}

TEST(CrosshairPage, PreviewPictureJob) {
    test::TempDir tmp;
    CrosshairPage page;
    auto wait_for_job = [&] { return wait_for_picture(page); };

    // Painted backgrounds, a picture already shown, and a map before the map list: no job.
    page.start_preview_image("color:1", false);
    const std::string red = "file:" + path_display(tmp.write("red.png", image_fixture("red.png")));
    page.start_preview_image(red, true);
    page.start_preview_image("map:de_dust2", false);
    EXPECT_FALSE(page.image_loading());
    EXPECT_FALSE(page.loading("color:1"));

    page.pan = {5.0f, 6.0f};
    page.start_preview_image(red, false);
    ASSERT_TRUE(page.image_loading());
    EXPECT_TRUE(page.loading("color:1"));
    EXPECT_EQ(page.pan, (std::array<float, 2>{0.0f, 0.0f}));
    std::optional<LoadedPreviewImage> img = wait_for_job();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->background, red);
    EXPECT_EQ(img->image.width, 3);
    EXPECT_FALSE(page.image_error());

    // A failure is kept for its background and not tried again.
    const std::string bad = "file:" + path_display(tmp.write("notes.png", "hello"));
    page.start_preview_image(bad, false);
    EXPECT_FALSE(wait_for_job());
    ASSERT_TRUE(page.image_error());
    EXPECT_EQ(page.image_error()->first, bad);
    page.start_preview_image(bad, false);
    EXPECT_FALSE(page.image_loading());
    const std::string missing = "file:" + path_display(tmp / "gone.png");
    page.start_preview_image(missing, false);
    EXPECT_FALSE(wait_for_job());
    EXPECT_EQ(page.image_error()->first, missing);
    EXPECT_NE(page.image_error()->second.find("reading"), std::string::npos) << page.image_error()->second;

    // A newer picture does not wait behind one loading (here a JPEG repeating its scans): that
    // job is cancelled, the new one starts at once, and the cancelled one reports nothing.
    const std::string slow = "file:" + path_display(tmp.write(
        "scans.jpg", *read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/images/repeated_refinement_scans.jpg"))));
    page.start_preview_image(slow, false);
    ASSERT_TRUE(page.image_loading());
    const std::shared_ptr<std::atomic<bool>> slow_cancel = page.image_job_cancel();
    page.start_preview_image(red, false);
    EXPECT_TRUE(slow_cancel->load());
    EXPECT_EQ(page.image_job_key(), red);
    img = wait_for_job();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->background, red);
    EXPECT_EQ(page.image_error()->first, missing);
}

// A picture chosen while a large one decodes: the replaced decode stops and lets go of its
// memory before the new one takes any, so the two never hold more than one picture does alone.
TEST(CrosshairPage, AReplacedPictureLetsGoBeforeTheNextOneDecodes) {
    test::TempDir tmp;
    const test::PngSpec spec{1024, 1024, 6, 16, false, std::nullopt,
                             [](int c, bool odd, uint32_t row) { return static_cast<uint16_t>(row * 64 + c * 9 + odd); }};
    const std::string png = test::make_png(spec);
    const std::string first = "file:" + path_display(tmp.write("first.png", png));
    const std::string second = "file:" + path_display(tmp.write("second.png", png));
    CrosshairPage page;

    ASSERT_TRUE(test::wait_until([] { return decode_memory().live == 0; }));  // no other decode left
    reset_decode_memory_peak();
    page.start_preview_image(second, false);
    ASSERT_TRUE(wait_for_picture(page));
    const uint64_t alone = decode_memory().peak;

    // The first decode holds what it has at its first row until the second one either waits
    // for its turn or holds as much itself.
    std::atomic<bool> paused{false};
    page.image_limits.at_row = [&paused] {
        if (paused.exchange(true)) return;
        const uint64_t held = decode_memory().live;
        test::wait_until([held] {
            const DecodeMemory m = decode_memory();
            return m.waiting > 0 || m.live >= 2 * held;
        });
    };
    reset_decode_memory_peak();
    page.start_preview_image(first, false);
    ASSERT_TRUE(test::wait_until([&] { return paused.load(); }));
    page.start_preview_image(second, false);
    std::optional<LoadedPreviewImage> img = wait_for_picture(page);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->background, second);
    EXPECT_TRUE(test::wait_until([] { return decode_memory().live == 0; }));  // the first let go too
    EXPECT_LE(decode_memory().peak, alone);
    EXPECT_GT(alone, 8u << 20);
}

class CrosshairAccountTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    std::filesystem::path cfg = tmp.write("cfg/cs2_user_convars_0_slot0.vcfg", kConvars).parent_path();
    std::vector<std::string> calls;
    CrosshairSaveEnv env() {
        CrosshairSaveEnv e;
        e.account_cfg_dir = cfg;
        e.check_game_closed = [this]() -> Status {
            calls.push_back("check");
            return {};
        };
        e.safety_backup = [this](std::string_view reason) -> Status {
            calls.push_back(std::string(reason));
            return {};
        };
        e.refresh_snapshots = [this] { calls.push_back("refresh"); };
        return e;
    }
    std::string length() { return read_convars(cfg)->at("cl_crosshair_length"); }
};

TEST_F(CrosshairAccountTest, SaveTakesTheSnapshotFirstAndKeepsTheOtherConvars) {
    Crosshair c;
    c.length = 12;
    ASSERT_EQ(*save_crosshair_to_account(c, env()), kCrosshairSaved);
    EXPECT_EQ(calls, (std::vector<std::string>{"check", std::string(kCrosshairSaveReason), "refresh"}));
    EXPECT_EQ(length(), "12");
    EXPECT_EQ(read_convars(cfg)->at("sensitivity"), "2.1");

    Crosshair loaded;
    ASSERT_TRUE(load_crosshair_from_account(cfg, loaded));
    EXPECT_EQ(loaded, c);
}

// Each refusal comes before the snapshot and the write: the account's file stays as it was.
TEST_F(CrosshairAccountTest, SaveRefusals) {
    struct Case {
        const char* name;
        std::function<void(CrosshairSaveEnv&)> spoil;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"game running",
         [](CrosshairSaveEnv& e) { e.check_game_closed = [] { return Status(Error(std::string(kCs2RunningMessage))); }; },
         std::string(kCs2RunningMessage)},
        {"no account", [](CrosshairSaveEnv& e) { e.account_cfg_dir.reset(); }, std::string(kNoAccountSelected)},
        {"snapshot failed",
         [](CrosshairSaveEnv& e) {
             e.safety_backup = [](std::string_view) {
                 return Status(Error("disk full").context("safety backup failed; nothing was changed"));
             };
         },
         "safety backup failed; nothing was changed: disk full"},
        // A file the save cannot rewrite is found before any snapshot is taken.
        {"convars file broken",
         [this](CrosshairSaveEnv& e) {
             e.account_cfg_dir = tmp.write("broken/cs2_user_convars_0_slot0.vcfg", "\"config\" {").parent_path();
         },
         "could not parse convars file"},
        // An account that never started the game: the window's words, not the system's.
        {"account never played", [this](CrosshairSaveEnv& e) { e.account_cfg_dir = tmp / "nowhere"; },
         std::string(kNoAccountConfig) + " " + std::string(kNoAccountConfigHint)},
        {"no snapshots", [](CrosshairSaveEnv& e) { e.safety_backup = nullptr; },
         "safety backup failed; nothing was changed: snapshots are not available in this build"},
    };
    Crosshair c;
    c.length = 12;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        calls.clear();
        CrosshairSaveEnv e = env();
        k.spoil(e);
        Result<std::string> r = save_crosshair_to_account(c, e);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), k.error);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "refresh"), 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(kCrosshairSaveReason)), 0);
        EXPECT_EQ(length(), "3");
    }

    Crosshair loaded;
    loaded.gap = 9;
    EXPECT_EQ(load_crosshair_from_account(std::nullopt, loaded).error().display(), kNoAccountSelected);
    EXPECT_EQ(load_crosshair_from_account(tmp / "nowhere", loaded).error().display(),
              std::string(kNoAccountConfig) + " " + std::string(kNoAccountConfigHint));
    EXPECT_EQ(loaded.gap, 9);
}

}  // namespace
}  // namespace qm
