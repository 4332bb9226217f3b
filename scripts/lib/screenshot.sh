#!/usr/bin/env bash
# Saves a picture of a Windows program's window: screenshot.sh EXE OUT.png [ARGS]
# The program runs under Wine in the current directory, inside Wine's virtual desktop
# (which draws frames, captions and menu bars itself) on a virtual X server of its own
# when there is no DISPLAY. Once its window has appeared and stopped changing, the
# window is saved as a PNG and the program is ended.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ $# -ge 2 ] || { echo "usage: scripts/lib/screenshot.sh EXE OUT.png [ARGS]" >&2; exit 2; }

desktop_size="${KESSA_SHOT_DESKTOP:-1024x768}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 ${desktop_size}x24" "$0" "$@"
fi

exe="$1"
out="$2"
shift 2
[ -f "$exe" ] || { echo "screenshot: no program $exe" >&2; exit 1; }
[ -n "${WINEPREFIX:-}" ] || prepare_wine_prefix

import=/usr/bin/import  # ImageMagick's own, not a stand-in earlier on the PATH
desktop="kessa-shot-$$"
frames="$(mktemp -d)"
explorer_pid=""
tool_pid=""

finish() {
  if [ -n "$tool_pid" ]; then kill "$tool_pid" 2>/dev/null || true; fi
  if [ -n "$explorer_pid" ]; then
    # The desktop ends once its last program has; give it a moment, then end it.
    local _
    for _ in $(seq 1 50); do kill -0 "$explorer_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$explorer_pid" 2>/dev/null || true
  fi
  rm -rf "$frames"
}
trap finish EXIT

# Polls command until it succeeds, at most tries times, interval seconds apart.
poll() {
  local tries="$1" interval="$2"; shift 2
  local _
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep "$interval"
  done
  return 1
}

# The X window of the program inside our desktop: named, not the IME's, larger than
# 1x1 and shown (its main window exists unshown while it is being made).
find_window() {
  local desk candidate
  desk="$(xwininfo -root -tree 2>/dev/null | awk -v name="\"$desktop - Wine desktop\":" 'index($0, name) {print $1; exit}')"
  [ -n "$desk" ] || return 1
  for candidate in $(xwininfo -id "$desk" -tree 2>/dev/null | awk -v class="(\"$(basename "$exe")\"" '
      index($0, class) && $2 != "(has" && $2 != "\"Default" && $0 !~ / 1x1\+/ {print $1}'); do
    if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      window="$candidate"
      return 0
    fi
  done
  return 1
}

# True once three captures in a row are identical: the window has been painted.
frame=0
window_is_still() {
  frame=$((frame + 1))
  "$import" -window "$window" "ppm:$frames/$frame.ppm" 2>/dev/null || return 1
  [ "$frame" -ge 3 ] &&
    cmp -s "$frames/$frame.ppm" "$frames/$((frame - 1)).ppm" &&
    cmp -s "$frames/$((frame - 1)).ppm" "$frames/$((frame - 2)).ppm"
}

wine explorer "/desktop=$desktop,$desktop_size" "$exe" "$@" >/dev/null 2>&1 &
explorer_pid=$!

window=""
if ! poll 300 0.2 find_window; then
  echo "screenshot: no window of $(basename "$exe") appeared" >&2
  exit 1
fi
tool_pid="$(xprop -id "$window" _NET_WM_PID 2>/dev/null | awk '{print $3}' || true)"
if ! poll 100 0.2 window_is_still; then
  echo "screenshot: the window of $(basename "$exe") did not settle" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
"$import" -window "$window" "png:$out"
echo "Saved $out"
