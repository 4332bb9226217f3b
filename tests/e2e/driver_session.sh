#!/usr/bin/env bash
# Runs one end-to-end test process in a session of its own:
#   driver_session.sh PREFIX COMMAND [ARGS...]
# a virtual X server that no other test draws on, and a copy of the Wine prefix PREFIX
# with a wineserver of its own, so no window, desktop or Wine server of another test
# can cover, answer or end this one's. Everything is removed afterwards; the exit code
# is the command's.
set -uo pipefail

[ $# -ge 2 ] || { echo "usage: driver_session.sh PREFIX COMMAND [ARGS...]" >&2; exit 2; }
source_prefix="$1"
shift
[ -f "$source_prefix/system.reg" ] || { echo "driver_session: no Wine prefix in $source_prefix" >&2; exit 1; }

session="$(mktemp -d "${TMPDIR:-/tmp}/kessa-e2e.XXXXXX")" || exit 1
xvfb_pid=""
finish() {
  if [ -d "$session/prefix" ]; then WINEPREFIX="$session/prefix" wineserver -k 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$session"
}
trap finish EXIT
trap 'exit 143' TERM INT

# The server picks a free display itself and names it once it accepts connections, so
# parallel sessions never race for a number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$session/display" 2>"$session/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 300); do
  [ -s "$session/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$session/xvfb.log" >&2; echo "driver_session: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$session/display" ] || { echo "driver_session: Xvfb named no display" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' < "$session/display")"

# The large system directories are linked, not copied: Wine only reads them. What Wine
# writes (registry, profile, ini files) is copied.
mkdir -p "$session/prefix/drive_c/windows"
(cd "$source_prefix" && for entry in * .update-timestamp; do
  [ "$entry" = drive_c ] || cp -a "$entry" "$session/prefix/"
done) || exit 1
(cd "$source_prefix/drive_c" && for entry in *; do
  [ "$entry" = windows ] || cp -a "$entry" "$session/prefix/drive_c/"
done) || exit 1
(cd "$source_prefix/drive_c/windows" && for entry in *; do
  case "$entry" in
    system32|syswow64|winsxs|Fonts|globalization) cp -al "$entry" "$session/prefix/drive_c/windows/" ;;
    *) cp -a "$entry" "$session/prefix/drive_c/windows/" ;;
  esac
done) || exit 1
export WINEPREFIX="$session/prefix"

"$@"
status=$?
# A process that ends before it can say why still leaves a trace in the test's log.
[ "$status" -eq 0 ] || echo "driver_session: $1 ended with status $status" >&2
exit "$status"
