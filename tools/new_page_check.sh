#!/usr/bin/env bash
# A new page is its own files and one row of the page table: a copy of the tree gets a small
# page that way (add_page below), its window layer and window tests are built against the
# model libraries of an existing Linux build, and the tests that walk every page run for it:
# its icon is in the icon font, every control answers its click, every label has its room,
# and the keyboard enters it from the sidebar.
# Usage: new_page_check.sh LINUX_BUILD_FOLDER   (built from this tree; QM_JOBS: compile jobs)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?usage: new_page_check.sh LINUX_BUILD_FOLDER}" && pwd) || exit 1
CACHE=$BUILD/CMakeCache.txt
[ -f "$CACHE" ] || { echo "FAIL: $BUILD has no CMakeCache.txt"; exit 1; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$CACHE"; }

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Adds the Notes page to the tree at $1: its two files, and its header's line and its row in
# the page table. Its icon, U+1F4DD, is in no glyph
# range of src/ui/fonts.cpp, and only the symbols font has it.
add_page() {
  local src=$1/src
  cat >"$src/ui/pages/notes_tab.hpp" <<'EOF'
// The Notes page: a few lines kept while the program runs.
#pragma once

#include <string>
#include <vector>

namespace qm {

class PageContext;

struct NotesPage {
    std::string draft;
    std::vector<std::string> notes;
    bool pinned = false;
};

void show_notes_tab(NotesPage& page, PageContext& ctx);

}  // namespace qm
EOF
  cat >"$src/ui/pages/notes_tab.cpp" <<'EOF'
#include "ui/pages/notes_tab.hpp"

#include "ui/page_context.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

void show_notes_tab(NotesPage& page, PageContext&) {
    titled_card("Notes", [&] {
        fix_width(available_width());
        toggle_chip(page.pinned, "Keep on top");
        text_field("draft", page.draft, "a line to keep", 200.0f);
        ImGui::SameLine();
        if (flat_button("Add", 50.0f).clicked) page.notes.push_back(page.draft.empty() ? "(empty)" : page.draft);
        for (const std::string& note : page.notes) label(note);
    });
}

}  // namespace qm
EOF
  local table=$src/ui/page_table.hpp
  # Its header beside the other pages', and its row after the last one, which gets the line's
  # continuation.
  grep -q '^#include "ui/pages/' "$table" || return 1
  awk '{ line[NR] = $0; if ($0 ~ /^ *ROW\(/) last = NR; if ($0 ~ /^#include "ui\/pages\//) inc = NR }
       END { if (!last || !inc) exit 1
             for (i = 1; i <= NR; ++i) {
               if (i == last) {
                 print line[i] " \\"
                 print "    ROW(Notes, \"\\xF0\\x9F\\x93\\x9D\", \"NOTES\", NotesPage, notes_page, show_notes_tab) /* U+1F4DD */"
               } else print line[i]
               if (i == inc) print "#include \"ui/pages/notes_tab.hpp\""
             } }' "$table" >"$table.new" && mv "$table.new" "$table"
}

for f in CMakeLists.txt cmake src tests assets bench; do cp -a "$ROOT/$f" "$TMP/$f" || fail "copying $f"; done
# Of the window's tests, only the files of the walks below are compiled.
find "$TMP/tests/ui" -name '*_test.cpp' ! -name every_control_test.cpp ! -name icon_font_test.cpp \
  ! -name keyboard_test.cpp -delete
add_page "$TMP" || fail "the page could not be added: the page table changed shape (adapt add_page)"

# Only the window layer, the start-up and the window's tests compile; the rest is the build's.
log=$TMP/build.log
start=$(date +%s)
if ! { cmake -G Ninja -S "$TMP" -B "$TMP/build" -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" \
         -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" -DCMAKE_C_COMPILER="$(cached CMAKE_C_COMPILER)" \
         -DQM_DEPS="$(cached QM_DEPS)" -DQM_UNITY=ON -DQM_PREBUILT="$BUILD" -DQM_PREBUILT_MODEL=ON &&
       ninja -C "$TMP/build" -j"${QM_JOBS:-$(nproc)}" quellmark_tests; } >"$log" 2>&1; then
  tail -n 40 "$log"
  fail "the tree with the new page did not build"
fi
echo "built the window layer and its tests with the new page in $(($(date +%s) - start)) s"

# The walks over every page, for the new one; the glyph test and the focus walk cover every page.
walks='Pages/EveryControlTest.EveryControlAnswersItsClick/notes_offline
Pages/EveryControlTest.EveryLabelHasItsRoomAtEveryFitScale/notes_offline
IconFont.HoldsEveryPagesIcon
EveryControlCases.EveryPageOfTheTableIsWalked
FocusOrderTest.SidebarEntriesEnterTheirPages'
out=$TMP/tests.log
(cd "$TMP/build" && ./quellmark_tests --gtest_filter="$(echo "$walks" | paste -sd:)") >"$out" 2>&1
code=$?
grep -E '^\[ +(OK|FAILED) +\]|Failure|Expected|Which is|Value of|does not walk|U\+' "$out" | head -n 60
missing=0
while read -r t; do
  grep -qF "[       OK ] $t " "$out" || { echo "FAIL: $t did not run and pass"; missing=1; }
done <<<"$walks"
[ "$code" -eq 0 ] && [ "$missing" -eq 0 ] || fail "the new page is not covered by default"
echo "the new page builds, shows its icon and is walked by every page's tests"
