#!/usr/bin/env bash
# Start-up benchmark (not a test): the time from process start to the main window
# answering, under Wine in a virtual X server, for the five programs and for an empty
# window of the same size, each started RUNS times (default 15) in the demo workspace.
# Prints each program's median, fastest and slowest time and its median over the empty
# window's.   bench/startup.sh [RUNS]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

runs="${1:-15}"
ensure_packages
[ -x "$KESSA_NATIVE/kessa/kessa" ] || build_native >/dev/null
cmake -S "$KESSA_ROOT" -B "$KESSA_WINDOWS" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$KESSA_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$KESSA_WINDOWS" -j "$KESSA_JOBS" \
  --target startup_probe startup_empty corvane_editor sprelay discpin hadrex ostrel >/dev/null
prepare_demo_workspace >/dev/null
prepare_wine_prefix

# The Windows form of a program's path: drive Z: is the Unix root.
windows_path() { local path; path="$(windows_program "$1")"; [ -n "$path" ] && echo "Z:${path//\//\\}"; }

programs=(empty "$(windows_path startup_empty)" startup-empty Empty)
for tool in Corvane Sprelay Discpin Hadrex Ostrel; do
  class=2007/1
  [ "$tool" = Corvane ] && class=2007/2
  programs+=("$tool" "$(windows_path "${tool,,}")" "$class" "$tool")
done

results="$(mktemp)"
messages="$(mktemp)"
trap 'rm -f "$results" "$messages"' EXIT
status=0
(cd "$KESSA_DEMO" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  wine "$(windows_program startup_probe)" "$runs" "${programs[@]}") > "$results" 2> "$messages" || status=$?
grep -v '^X connection' "$messages" >&2 || true
tr -d '\r' < "$results" | awk -v runs="$runs" '
  BEGIN { printf "%-8s %10s %10s %10s %8s   (%d runs, ms)\n", "program", "median", "fastest", "slowest", "ratio", runs }
  $1 == "empty" { empty = $2 }
  { printf "%-8s %10.1f %10.1f %10.1f %8.2f\n", $1, $2, $3, $4, (empty > 0 ? $2 / empty : 0) }'
exit $status
