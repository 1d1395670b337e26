#!/usr/bin/env bash
# The window's pages in the sidebar's order, one label a line, as the page table
# (src/ui/page_table.hpp) lists them: the window scripts take their pages from here. Fails
# when it finds none.
set -uo pipefail
labels=$(sed -n 's/^ *ROW([A-Za-z0-9_]*, *"[^"]*", *"\([^"]*\)".*/\1/p' "$(dirname "$0")/../src/ui/page_table.hpp")
[ -n "$labels" ] || { echo "no pages read from src/ui/page_table.hpp" >&2; exit 1; }
echo "$labels"
