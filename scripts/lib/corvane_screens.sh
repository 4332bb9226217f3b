#!/usr/bin/env bash
# Saves pictures of Corvane at work as PNG files: the demo image loaded, an event's units
# on a map and every page (corvane-*.png). Run in the demo workspace:
#   corvane_screens.sh SCREENS_EXE CORVANE_EXE OUT_DIR
# SCREENS_EXE (tests/e2e/corvane_screens) works Corvane and takes the pictures inside
# Wine's virtual desktop, which draws frames, captions and menu bars itself, on the X
# server of DISPLAY (xvfb-run gives one).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ $# -eq 3 ] || { echo "usage: scripts/lib/corvane_screens.sh SCREENS_EXE CORVANE_EXE OUT_DIR" >&2; exit 2; }

[ -n "${DISPLAY:-}" ] || { echo "corvane_screens: no X server (DISPLAY is not set)" >&2; exit 1; }
screens="$1"
corvane="$2"
out="$3"
for program in "$screens" "$corvane"; do
  [ -f "$program" ] || { echo "corvane_screens: no program $program" >&2; exit 1; }
done
[ -n "${WINEPREFIX:-}" ] || prepare_wine_prefix

pictures="$(mktemp -d)"
trap 'rm -rf "$pictures"' EXIT

# The desktop ends once the program has ended; it leaves a file "complete" beside the
# pictures when every step succeeded.
timeout 300 wine explorer "/desktop=kessa-corvane-$$,1024x768" "$screens" "$corvane" "$pictures" \
  >/dev/null 2>&1 || true

mkdir -p "$out"
saved=0
for bmp in "$pictures"/*.bmp; do
  [ -f "$bmp" ] || continue
  png="$out/$(basename "${bmp%.bmp}").png"
  /usr/bin/convert "$bmp" "png:$png"
  echo "Saved $png"
  saved=$((saved + 1))
done
[ -f "$pictures/complete" ] || { echo "corvane_screens: the pictures were not all taken ($saved saved)" >&2; exit 1; }
