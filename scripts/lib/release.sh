# Optimised builds for users (scripts/run, scripts/package, bench/run): Release, no
# sanitizers. Sourced after common.sh. Build output goes to stderr, so that what a
# tool writes to standard output stays its own.

KESSA_RELEASE="$KESSA_BUILD/release"  # native: kessa and the benchmarks, no tests

step() { printf '\n== %s\n' "$*" >&2; }

# Configures dir once with the given options (quietly, its log shown only on failure).
configure_once() {
  local dir="$1"; shift
  [ -f "$dir/CMakeCache.txt" ] && return 0
  local log
  log="$(mktemp)"
  if ! cmake -S "$KESSA_ROOT" -B "$dir" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# Builds targets of the native optimised build, showing cmake's progress.
build_release_native() {
  step "Building $* (native, optimised) in build/release"
  configure_once "$KESSA_RELEASE" -DCMAKE_BUILD_TYPE=Release -DKESSA_SANITIZE=OFF -DKESSA_TESTS=OFF
  cmake --build "$KESSA_RELEASE" -j "$KESSA_JOBS" --target "$@" >&2
}

# Builds targets of the Windows build (Release, statically linked), showing progress.
build_release_windows() {
  step "Cross-compiling $* (Windows, optimised) in build/windows"
  configure_once "$KESSA_WINDOWS" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$KESSA_ROOT/cmake/mingw-w64-x86_64.cmake"
  cmake --build "$KESSA_WINDOWS" -j "$KESSA_JOBS" --target "$@" >&2
}

# The build target of each program, as CMake names it.
windows_target() {
  case "$1" in
    corvane) echo corvane_editor ;;
    *) echo "$1" ;;
  esac
}
