# Shared by the project's scripts: paths, packages, builds and the Wine prefix.

KESSA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KESSA_BUILD="$KESSA_ROOT/build"
KESSA_NATIVE="$KESSA_BUILD/native"
KESSA_WINDOWS="$KESSA_BUILD/windows"
KESSA_WINEPREFIX="$KESSA_WINDOWS/wineprefix"
KESSA_JOBS="${KESSA_JOBS:-$(nproc 2>/dev/null || echo 2)}"  # parallel build and test jobs

# Debian packages the builds and tests need.
KESSA_PACKAGES=(
  cmake g++ make googletest
  g++-mingw-w64-x86-64-posix
  wine wine64 xvfb xauth x11-utils
  fonts-horai-umefont fonts-wine imagemagick libcdio-utils
  zip unzip time
  zlib1g-dev libz-mingw-w64-dev libssl-dev python3
  libtomlplusplus-dev chromium
)

say() { printf '\n== %s\n' "$*"; }

# Installs the missing packages when root; otherwise names them and fails.
ensure_packages() {
  local missing=() pkg
  for pkg in "${KESSA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
  say "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure_and_build() {
  local dir="$1"; shift
  cmake -S "$KESSA_ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$KESSA_JOBS"
}

build_native() {
  say "Building the native engines, kessa and their tests"
  configure_and_build "$KESSA_NATIVE" -DCMAKE_BUILD_TYPE=Debug -DKESSA_SANITIZE=ON
}

build_windows() {
  say "Cross-compiling the Windows programs and tests"
  configure_and_build "$KESSA_WINDOWS" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$KESSA_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DKESSA_NATIVE_KESSA="$KESSA_NATIVE/kessa/kessa"
}

export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="-all"

# The face that stands in for the Japanese UI fonts: its Latin and kana widths match
# the Windows faces closely enough that every dialog fits its dialog units.
KESSA_UI_FONT="Ume UI Gothic"

# What a prepared prefix holds; a prefix made otherwise is made again.
KESSA_PREFIX_SETUP="$KESSA_UI_FONT; no crash dialog"

# Creates the build tree's Wine prefix once, with the Japanese UI fonts mapped to
# KESSA_UI_FONT and without the crash dialog, which would hold a crashed test open
# until someone answered it: a crash prints its backtrace and the test fails.
prepare_wine_prefix() {
  export WINEPREFIX="$KESSA_WINEPREFIX"
  if [ "$(cat "$WINEPREFIX/.kessa-ready" 2>/dev/null)" = "$KESSA_PREFIX_SETUP" ]; then
    install_wine_symbol_font
    return
  fi
  say "Preparing the Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  local face
  for face in "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "$KESSA_UI_FONT" /f >/dev/null 2>&1
  done
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  install_wine_symbol_font || return 1
  echo "$KESSA_PREFIX_SETUP" > "$WINEPREFIX/.kessa-ready"
}

# Debian's Wine does not find its own fonts directory, so caption buttons, drawn with
# the Marlett symbol font, would show as letters; the prefix gets a copy of the font
# (package fonts-wine).
install_wine_symbol_font() {
  local font=/usr/share/wine/fonts/marlett.ttf fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ ! -f "$font" ]; then
    echo "The caption buttons' font $font is missing: install the package fonts-wine" >&2
    return 1
  fi
  if [ ! -d "$fonts" ]; then
    echo "The Wine prefix $WINEPREFIX has no fonts directory $fonts" >&2
    return 1
  fi
  cmp -s "$font" "$fonts/marlett.ttf" || cp "$font" "$fonts/marlett.ttf"
}

# Lays out the demo workspace (disc image, list files, bitmaps) in build/demo once,
# with the kessa given (by default the native test build's).
KESSA_DEMO="$KESSA_BUILD/demo"
prepare_demo_workspace() {
  # A workspace without its image is rebuilt whole.
  [ -f "$KESSA_DEMO/kessa.img" ] || "${1:-$KESSA_NATIVE/kessa/kessa}" demo "$KESSA_DEMO" --force
}

# Path of the built Windows program TOOL.exe, empty when it is not built.
windows_program() {
  find "$KESSA_WINDOWS" -name "$1.exe" -not -path '*/wineprefix/*' -print -quit 2>/dev/null || true
}

# Saves build/screens/TOOL.png of every built program, each started on the demo workspace.
save_screenshots() {
  local tool exe status=0
  prepare_demo_workspace || return 1
  mkdir -p "$KESSA_BUILD/screens"
  for tool in corvane sprelay discpin hadrex ostrel; do
    exe="$(windows_program "$tool")"
    [ -n "$exe" ] || continue
    (cd "$KESSA_DEMO" && env -u DISPLAY "$KESSA_ROOT/scripts/lib/screenshot.sh" "$exe" "$KESSA_BUILD/screens/$tool.png") || status=1
  done
  # Corvane at work: the demo image loaded, the preview with markers and every page.
  exe="$(windows_program corvane_screens)"
  if [ -n "$exe" ]; then
    (cd "$KESSA_DEMO" && xvfb-run -a -s "-screen 0 1024x768x24" "$KESSA_ROOT/scripts/lib/corvane_screens.sh" \
      "$exe" "$(windows_program corvane)" "$KESSA_BUILD/screens") || status=1
  fi
  return $status
}
