#!/usr/bin/env bash
# Checks the Windows release: scripts/package makes the zip, which must hold exactly the
# files a user gets; unpacked into an empty folder, every program must start there
# under Wine and kessa.exe tell its version (release_package_tests).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/release.sh"

EXPECTED_FILES="Corvane.exe
Discpin.exe
Ferrolist.txt
GUIDE-en.txt
GUIDE-ja.txt
Hadrex.exe
LBAリスト.txt
LICENSE.txt
Ostrel.exe
Sprelay.exe
kessa.exe
unitNo.txt"

zip_path="$("$KESSA_ROOT/scripts/package" | tail -n 1)"
status=0

step "Checking the contents of $(basename "$zip_path")"
listed="$(LC_ALL=C.UTF-8 unzip -Z1 "$zip_path" | LC_ALL=C sort)"
if [ "$listed" != "$(LC_ALL=C sort <<<"$EXPECTED_FILES")" ]; then
  echo "the zip holds other files than a release should:" >&2
  diff <(LC_ALL=C sort <<<"$EXPECTED_FILES") <(echo "$listed") >&2 || true
  status=1
fi

unpacked="$KESSA_BUILD/package-test"
rm -rf "$unpacked"
mkdir -p "$unpacked"
LC_ALL=C.UTF-8 unzip -q "$zip_path" -d "$unpacked"
# The list files as the programs read them: UTF-16LE with a byte-order mark, CR LF.
for list in "LBAリスト.txt" Ferrolist.txt unitNo.txt; do
  hex="$(od -An -tx1 -v "$unpacked/$list" | tr -d ' \n')"
  if [ "${hex:0:4}" != fffe ] || [[ "$hex" != *0d000a00* ]]; then
    echo "$list is not a UTF-16LE list file with a byte-order mark and CR LF lines" >&2
    status=1
  fi
done

step "Starting the unpacked programs under Wine"
build_release_windows release_package_tests
prepare_wine_prefix >&2
# In a session of its own, as every end-to-end test runs: its X server, its prefix copy.
KESSA_PACKAGE_DIR="$unpacked" "$KESSA_ROOT/tests/e2e/driver_session.sh" "$KESSA_WINEPREFIX" \
  wine "$KESSA_WINDOWS/tests/e2e/release_package_tests.exe" --gtest_brief=1 || status=1

# Pictures are written byte for byte alike by both builds (the same zlib, fixed settings).
step "The PNG pictures of kessa.exe and of the native kessa, compared byte for byte"
build_release_native kessa
pictures="$KESSA_BUILD/package-pictures"
rm -rf "$pictures"
mkdir -p "$pictures"
native="$KESSA_RELEASE/kessa/kessa"
"$native" demo "$pictures/demo" --sectors 60513 -q
"$native" iso get "$pictures/demo/kessa.img" /SPRITES/000.SPR -o "$pictures/sprite.spr" -q
for build in native windows; do
  if [ "$build" = native ]; then run=("$native"); else run=(wine "$unpacked/kessa.exe"); fi
  at() { if [ "$build" = native ]; then echo "$1"; else winepath -w "$1" 2>/dev/null; fi; }
  "${run[@]}" unitimage export "$(at "$pictures/demo/unit.bin")" "$(at "$pictures/$build-units")" --format png -q
  "${run[@]}" sheet split "$(at "$pictures/sprite.spr")" "$(at "$pictures/$build-sheet")" --format png -q
done
if ! diff -r "$pictures/native-units" "$pictures/windows-units" >&2 || ! diff -r "$pictures/native-sheet" "$pictures/windows-sheet" >&2; then
  echo "kessa.exe and the native kessa write different PNG files" >&2
  status=1
fi
rm -rf "$pictures"
rm -rf "$unpacked"
exit $status
