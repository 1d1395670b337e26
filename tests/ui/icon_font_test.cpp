// The sidebar's icons as the window bakes them.
#include <gtest/gtest.h>

#include <ios>

#include "core/text.hpp"
#include "ui/app.hpp"
#include "ui/fonts.hpp"
#include "ui/page_table.hpp"
#include "ui/runner/headless.hpp"

namespace qm {
namespace {

// A code point the icon font lacks draws as "?" in the sidebar, which no other check sees:
// every page's icon, each of its code points, is in the font the sidebar draws it with.
TEST(IconFont, HoldsEveryPagesIcon) {
    HeadlessRunner runner;  // an atlas of its own, baked as the window bakes it
    runner.make_current();
    prepare_app(1.0f);
    const ImFont* icons = ui::font_of(ui::Family::Icons, 26.0f).font;
    ASSERT_NE(icons, nullptr);
    for (const PageInfo& page : kPages)
        for (size_t i = 0; i < page.icon.size();) {
            const char32_t c = next_code_point(page.icon, i);
            EXPECT_NE(icons->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << page.label << ": U+" << std::hex << std::uppercase << static_cast<uint32_t>(c);
        }
}

}  // namespace
}  // namespace qm
