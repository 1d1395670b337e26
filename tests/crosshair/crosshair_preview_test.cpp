/*
 * Checks the geometry behind the crosshair preview. crosshair_shapes turns a Crosshair and a
 * spread into rectangles or a circle centred on the origin. place_crosshair scales and positions
 * those shapes around a screen point as coloured fills and outlines, and preview_spread picks the
 * spread for each style. It also checks how "color:N", "map:..." and "file:..." background keys
 * map to painted colours and labels, and how the image region and drag panning are clamped.
 */
#include "crosshair/crosshair_preview.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Shared setup: thickness 2 gives half-thickness 1, gap 3 puts the inner arm edge at 4, and length
// 10 carries that arm out to 14, as the expected rects show.
Crosshair base(uint8_t style) {
    Crosshair c;
    c.style = style;
    c.thickness = 2;
    c.gap = 3;
    c.length = 10;
    c.center_dot = false;
    return c;
}

TEST(CrosshairGeometry, ArmsByStyle) {
    // Style 4: one ring, right/left/bottom/top, S = 2, h = 1.
    CrosshairShapes s = crosshair_shapes(base(4), 0.0f);
    // Arms come in the order right, left, bottom, top, each with alpha 1.
    ASSERT_EQ(s.rects.size(), 4u);
    EXPECT_EQ(s.rects[0], (CrosshairRect{4, -1, 14, 1, 1}));
    EXPECT_EQ(s.rects[1], (CrosshairRect{-14, -1, -4, 1, 1}));
    EXPECT_EQ(s.rects[2], (CrosshairRect{-1, 4, 1, 14, 1}));
    EXPECT_EQ(s.rects[3], (CrosshairRect{-1, -14, 1, -4, 1}));

    Crosshair t = base(0);
    t.t_style = true;
    // The T style leaves out one arm, so three remain; a spread of 5 moves the right arm's inner
    // edge from 4 to 9.
    EXPECT_EQ(crosshair_shapes(t, 5.0f).rects.size(), 3u);
    EXPECT_EQ(crosshair_shapes(t, 5.0f).rects[0].x0, 9.0f);  // spread opens the ring

    Crosshair none = base(4);
    none.thickness = 0;
    none.center_dot = true;
    // Zero thickness removes every arm, leaving only the centre dot.
    s = crosshair_shapes(none, 0.0f);
    ASSERT_EQ(s.rects.size(), 1u);  // only the 1 px dot
    EXPECT_EQ(s.rects[0], (CrosshairRect{-0.5f, -0.5f, 0.5f, 0.5f, 1}));
    Crosshair dot = none;
    dot.style = 6;
    s = crosshair_shapes(dot, 0.0f);
    ASSERT_EQ(s.rects.size(), 1u);  // the square, no extra dot
    EXPECT_EQ(s.rects[0], (CrosshairRect{-1, -1, 1, 1, 1}));
}

TEST(CrosshairGeometry, SplitQuadCircleAndSquares) {
    Crosshair split = base(2);
    split.split_size_ratio = 0.5f;
    split.split_distance = 3;
    split.inner_split_alpha = 1.0f;
    split.outer_split_alpha = 0.5f;
    CrosshairShapes s = crosshair_shapes(split, 0.0f);
    // Each part is half of length 10: first the four inner arms, then the four outer arms at
    // outer_split_alpha.
    ASSERT_EQ(s.rects.size(), 8u);
    EXPECT_EQ(s.rects[0], (CrosshairRect{4, -1, 9, 1, 1.0f}));    // inner: 5 long
    EXPECT_EQ(s.rects[4], (CrosshairRect{12, -1, 17, 1, 0.5f}));  // outer: 3 further out, 5 long
    split.split_size_ratio = 0.0f;
    // With a zero ratio nothing is split, and style 2 yields exactly the four arms of style 0.
    EXPECT_EQ(crosshair_shapes(split, 0.0f).rects, crosshair_shapes(base(0), 0.0f).rects);

    // Style 7 splits only once there is spread: four rects at spread 0, eight at spread 2, and the
    // outer ones take the default outer alpha of 0.3.
    EXPECT_EQ(crosshair_shapes(base(7), 0.0f).rects.size(), 4u);
    s = crosshair_shapes(base(7), 2.0f);
    ASSERT_EQ(s.rects.size(), 8u);
    EXPECT_EQ(s.rects[4], (CrosshairRect{16, -1, 21, 1, 0.3f}));

    s = crosshair_shapes(base(1), 1.0f);
    ASSERT_TRUE(s.circle);
    EXPECT_FLOAT_EQ(s.circle->radius, 3 + 1 + 5 + 1);
    // The circle takes the place of the arms, so no rects remain.
    EXPECT_TRUE(s.rects.empty());

    s = crosshair_shapes(base(8), 0.0f);  // g = 4, L = 10: a closed frame
    ASSERT_EQ(s.rects.size(), 8u);
    // The first of the frame's eight rects is its top edge, two pixels thick and spanning -6 to 6.
    EXPECT_EQ(s.rects[0], (CrosshairRect{-6, -6, 6, -4, 1}));
    s = crosshair_shapes(base(9), 0.0f);  // corners: L = min(10, 6)
    EXPECT_EQ(s.rects[0], (CrosshairRect{-6, -6, 2, -4, 1}));
    // A style beyond the known range falls back to the style 0 shapes.
    EXPECT_EQ(crosshair_shapes(base(200), 0.0f).rects, crosshair_shapes(base(0), 0.0f).rects);
}

TEST(CrosshairGeometry, PlacementOutlinesAndAlpha) {
    Crosshair c = base(4);
    c.outline_mode = 2;  // half: only left and top grow
    c.color = {10, 20, 30, 200};
    // The off-grid centre lands on (100, 51), so right arm 4..14 at scale 2 becomes 108..128, and
    // half-thickness 1 becomes 49..53; half outlines widen only the left and top edges, by one
    // scaled pixel (2).
    CrosshairPaint p = place_crosshair(100.4f, 50.6f, c, 2.0f, 0.0f);
    ASSERT_EQ(p.fills.size(), 4u);
    EXPECT_EQ(p.fills[0], (PlacedRect{108, 49, 128, 53, {10, 20, 30, 200}}));
    EXPECT_EQ(p.outlines[0], (PlacedRect{106, 47, 128, 53, {0, 0, 0, 255}}));
    c.outline_mode = 1;
    p = place_crosshair(100, 50, c, 2.0f, 0.0f);
    // A full outline grows every side of the fill 108, 48, 128, 52 by 2 and is drawn in opaque
    // black.
    EXPECT_EQ(p.outlines[0], (PlacedRect{106, 46, 130, 54, {0, 0, 0, 255}}));
    c.outline_mode = 0;
    EXPECT_TRUE(place_crosshair(100, 50, c, 2.0f, 0.0f).outlines.empty());

    Crosshair split = base(2);
    split.split_size_ratio = 0.5f;
    split.outer_split_alpha = 0.5f;
    split.color = {1, 2, 3, 255};
    split.outline_mode = 0;
    p = place_crosshair(0, 0, split, 1.0f, 0.0f);
    EXPECT_EQ(p.fills[4].color[3], 127);  // 0.5 x 255, truncated

    Crosshair circle = base(3);
    circle.outline_mode = 1;
    // At scale 3 the outline width is the scaled thickness 6 plus one scaled pixel on each side.
    p = place_crosshair(0, 0, circle, 3.0f, 0.0f);
    ASSERT_TRUE(p.circle && p.circle_outline);
    EXPECT_FLOAT_EQ(p.circle->radius, 9 * 3.0f);
    EXPECT_FLOAT_EQ(p.circle_outline->line_width, 2 * 3 + 2 * 3.0f);
}

TEST(CrosshairGeometry, PreviewSpreadByStyle) {
    Crosshair c = base(0);
    c.dynamic_spread_limit = 255;
    // Style 0 spreads with a limit of 255. Style 3 gives no spread even with the flag set, and
    // style 5 spreads only when the flag is true.
    EXPECT_FLOAT_EQ(preview_spread(c, 0.5f, false), 20.0f);
    c.style = 3;
    EXPECT_FLOAT_EQ(preview_spread(c, 0.5f, true), 0.0f);
    c.style = 5;
    EXPECT_FLOAT_EQ(preview_spread(c, 0.5f, false), 0.0f);
    EXPECT_FLOAT_EQ(preview_spread(c, 0.5f, true), 20.0f);
}

TEST(PreviewBackground, ColoursLabelsAndRegion) {
    EXPECT_EQ(painted_background_of("color:1"), PaintedBackground::Dust);
    EXPECT_EQ(painted_background_of("color:5"), PaintedBackground::Gray);
    // A leading plus sign is accepted; zero, out-of-range, empty, negative and non-numeric values,
    // and keys without the prefix, all fall back to Mixed.
    EXPECT_EQ(painted_background_of("color:+2"), PaintedBackground::Sky);
    for (const char* t : {"color:0", "color:9", "color:x", "color:", "color:-1", "bogus"})
        EXPECT_EQ(painted_background_of(t), PaintedBackground::Mixed) << t;
    EXPECT_EQ(painted_background_tiles(PaintedBackground::Mixed).size(), 4u);

    // The map key's trailing number is shown one higher, after '#'.
    EXPECT_EQ(preview_background_label("map:de_dust2_1"), "Dust II #2");
    // Only the name after the last slash or backslash is kept, and an empty path reads "Image".
    EXPECT_EQ(preview_background_label("file:C:\\pics\\a.png"), "a.png");
    EXPECT_EQ(preview_background_label("file:/home/u/b.jpg"), "b.jpg");
    EXPECT_EQ(preview_background_label("file:"), "Image");
    EXPECT_EQ(preview_background_label("color:0"), "Mixed");
    EXPECT_EQ(preview_background_label("color:4"), "White");
    EXPECT_EQ(preview_background_label("color:6"), "Mixed");

    // A 1920 x 1080 image on a 1080 screen at zoom 2: the 400 x 260 view shows 100 x 65 image
    // pixels; a pan past the edge stops at it.
    ImageRegion g = preview_image_region(400, 260, 1920, 1080, 2, 1080, 0, 0);
    EXPECT_FLOAT_EQ(g.u0 * 1920, 960 - 100);
    EXPECT_FLOAT_EQ(g.v1 * 1080, 540 + 65);
    // A pan of 5000 would push the view past the right edge, so the region stops with u1 at
    // exactly 1.
    g = preview_image_region(400, 260, 1920, 1080, 2, 1080, 5000, 0);
    EXPECT_FLOAT_EQ(g.u1, 1.0f);
    // Dragging subtracts the drag divided by zoom from the pan, so 10 in y gives -5, while the
    // huge x drag is clamped to 960.
    std::array<float, 2> pan = drag_pan({0, 0}, -1e6f, 10, 1920, 1080, 2, 1080);
    EXPECT_FLOAT_EQ(pan[0], 960);
    EXPECT_FLOAT_EQ(pan[1], -5);
}

}  // namespace
}  // namespace qm
