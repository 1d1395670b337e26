/*
 * Tests the helpers that edit the list of blocked location codes by region, and the locations
 * summary a ServersPage shows before and after a relay list arrives.
 */
#include <gtest/gtest.h>

#include "servers/page.hpp"
#include "support/servers_page_access.hpp"

namespace qm {
namespace {

TEST(ServersSelection, RegionActionsEditTheBlockedList) {
    std::vector<RelayLocation> locs = {{"ams", "Amsterdam", {{1, 1, 1, 1}}, Region::Europe},
                                       {"fra", "Frankfurt", {{1, 1, 1, 2}}, Region::Europe},
                                       {"iad", "Sterling", {{1, 1, 1, 3}}, Region::NorthAmerica}};
    std::vector<std::string> b = {"zzz", "fra"};
    // Codes of the region that are missing are appended after existing ones; allow_region then
    // removes them but keeps zzz, which is not a known location.
    block_region(b, locs, Region::Europe);
    EXPECT_EQ(b, (std::vector<std::string>{"zzz", "fra", "ams"}));
    allow_region(b, locs, Region::Europe);
    EXPECT_EQ(b, (std::vector<std::string>{"zzz"}));
    // block_only_region replaces the list with the codes of every other region, so only iad is
    // left.
    block_only_region(b, locs, Region::Europe);
    EXPECT_EQ(b, (std::vector<std::string>{"iad"}));
    block_only_region(b, {locs[0]}, Region::Europe);
    EXPECT_TRUE(b.empty());
    // remove_code removes every copy of the code.
    b = {"ams", "x", "ams"};
    remove_code(b, "ams");
    EXPECT_EQ(b, (std::vector<std::string>{"x"}));

    ServersPage p;
    EXPECT_EQ(locations_summary(p), "Downloading Valve relay list\xE2\x80\xA6");
    // The revision 5 and the cached flag of this RelayList appear in the summary.
    ServersPageTestAccess::post(p, ServersMsg{ServersMsg::RelayListLoaded{RelayList{5, locs, true}}});
    p.take_messages();
    EXPECT_EQ(locations_summary(p), "3 locations \xC2\xB7 relay list rev 5 (cached, offline)");
}

}  // namespace
}  // namespace qm
