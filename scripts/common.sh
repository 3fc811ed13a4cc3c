# Shared by scripts/run and scripts/test: installs the Debian packages the build
# needs (apt-get update only when something is missing) and builds incrementally.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Wine maps file names and arguments to and from UTF-16 by the locale's
# character set, and Python reads the fixtures by it: without a UTF-8 locale
# (a machine whose environment sets none, as CI's may) a Japanese file name
# does not reach the Windows programs. C.UTF-8 is on every Debian system.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8* | *utf8* | *UTF8* | *utf-8*) ;;
  *)
    # LANG, so that a test's own LANG (ja_JP.UTF-8) still takes effect.
    [ -z "${LC_ALL:-}" ] || export LC_ALL=C.UTF-8
    unset LC_CTYPE
    export LANG=C.UTF-8
    ;;
esac

# What scripts/build-xlsxwriter needs to build libxlsxwriter from Debian's source
# package: dpkg-dev unpacks it, zlib compresses the workbook; for Windows the
# MinGW-w64 compilers and Debian's zlib for MinGW-w64.
XLSXWRITER_PACKAGES=(gcc g++ cmake ninja-build dpkg-dev zlib1g-dev python3)
XLSXWRITER_WINDOWS_PACKAGES=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix cmake ninja-build
  dpkg-dev libz-mingw-w64-dev python3)
# The workbook reader: expat parses the XML parts, minizip's unzip reads the zip
# archive, both static; Debian's -dev packages ship libexpat.a and libminizip.a.
# For Windows scripts/build-expat-minizip builds both from Debian's source
# packages (expat with its autotools build: autoconf, automake, libtool, make).
XLSXREADER_PACKAGES=(libexpat1-dev libminizip-dev)
XLSXREADER_WINDOWS_PACKAGES=(gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev autoconf
  automake libtool make libz-mingw-w64-dev)
# What scripts/build-readstat needs to build ReadStat (SPSS and Stata files) from
# Debian's source package: as for libxlsxwriter, with zlib for the compressed .zsav.
READSTAT_PACKAGES=("${XLSXWRITER_PACKAGES[@]}")
READSTAT_WINDOWS_PACKAGES=("${XLSXWRITER_WINDOWS_PACKAGES[@]}")
# Model files are JSON, read and written with nlohmann-json (header-only; the
# cross build reads the same headers); the tests check a model's numbers with numpy.
MODEL_PACKAGES=(nlohmann-json3-dev)
# Debian packages the project builds and runs with; in the tests openpyxl reads the
# workbooks back, numpy checks model files and runs with missing values, and a de_DE locale
# compiled from the locales package has a decimal comma. LibreOffice Calc without its window
# converts a real run's workbook to CSV in the tests (ctest -L libreoffice).
BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev qt6-base-dev fonts-ipafont-gothic
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  "${XLSXWRITER_PACKAGES[@]}" python3-openpyxl locales libreoffice-calc-nogui "${MODEL_PACKAGES[@]}"
  python3-numpy "${XLSXREADER_PACKAGES[@]}")
# What scripts/run needs: the compiler and build tools for the batch command, and
# for the window Qt, a font that has the Japanese dialog titles, Qt's translation
# tools (LinguistTools for CMake, lrelease) for the window's own texts, and Qt's
# translations of its dialogs and buttons.
PROGRAM_PACKAGES=(g++ cmake ninja-build "${XLSXWRITER_PACKAGES[@]}" "${READSTAT_PACKAGES[@]}"
  "${MODEL_PACKAGES[@]}" "${XLSXREADER_PACKAGES[@]}")
WINDOW_PACKAGES=(qt6-base-dev fonts-ipafont-gothic qt6-tools-dev qt6-l10n-tools
  qt6-translations-l10n)
# The Windows build: the MinGW-w64 cross compiler (POSIX threads), Wine to run
# its programs, and GoogleTest's sources to build it with that compiler.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest cmake ninja-build
  "${XLSXWRITER_WINDOWS_PACKAGES[@]}" python3-openpyxl "${MODEL_PACKAGES[@]}" python3-numpy
  "${XLSXREADER_WINDOWS_PACKAGES[@]}")

# scripts/package-linux: CPack's DEB generator finds the programs' library dependencies
# with dpkg-shlibdeps (dpkg-dev) and needs file; help2man writes dravik-convert's manual
# page from its --help; debootstrap makes the fresh Debian 12 root of --check.
PACKAGE_LINUX_PACKAGES=("${PROGRAM_PACKAGES[@]}" "${WINDOW_PACKAGES[@]}" dpkg-dev file help2man
  debootstrap)
# scripts/package-windows: makensis (nsis) builds the installer; the zip and its check.
PACKAGE_WINDOWS_PACKAGES=("${WINDOWS_PACKAGES[@]}" nsis zip unzip locales)

# missing_packages PKG...: prints those of the packages that are not installed, one a line.
missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      echo "$pkg"
    fi
  done
}

ensure_packages() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
}

# quietly LOG COMMAND...: runs the command with its output going to LOG only; when it
# fails, shows that output on standard error and returns its status.
quietly() {
  local log="$1"
  shift
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  if ((status)); then
    cat "$log" >&2
    echo "Failed ($status): $*" >&2
    echo "(the output above is also in $log)" >&2
  fi
  return "$status"
}

# jobs_count: the builds' parallel jobs, DRAVIK_JOBS or else every processor.
jobs_count() {
  echo "${DRAVIK_JOBS:-$(nproc)}"
}

# step TEXT LOG COMMAND...: prints "TEXT... ", runs COMMAND with all its output in LOG
# (kept), then "ok", or "FAILED" with the log's last lines and its name; returns
# COMMAND's status.
step() {
  local text="$1" log="$2"
  shift 2
  mkdir -p "$(dirname "$log")"
  printf '%s... ' "$text"
  local status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  if ((status)); then
    echo "FAILED (status $status)"
    tail -n 40 "$log" | sed 's/^/  | /'
    echo "The whole output is in $log"
  else
    echo "ok"
  fi
  return "$status"
}

# packages_step PKG...: installs the missing packages as a step of its own, its
# output in build-logs/packages.log.
packages_step() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  if ((${#missing[@]} == 0)); then
    echo "checking packages... ok (all ${#} installed)"
    return 0
  fi
  step "installing ${#missing[@]} packages (${missing[*]})" "$ROOT/build-logs/packages.log" \
    ensure_packages "${missing[@]}"
}

# tests_step DIR LOG [ctest options...]: runs the tests of the build in DIR as a
# step, its output in LOG; prints ctest's closing summary ("100% tests passed, 0
# tests failed out of N"), and after a failure the failed tests and LOG's name.
tests_step() {
  local dir="$1" log="$2"
  shift 2
  local count status=0
  count="$(cd "$dir" && ctest -N | sed -n 's/^Total Tests: //p')"
  printf 'running tests (%s)... ' "$count"
  (cd "$dir" && ctest --output-on-failure "$@") >"$log" 2>&1 || status=$?
  if ((status)); then echo "FAILED"; else echo "ok"; fi
  if grep -q '^[0-9]*% tests passed' "$log"; then
    grep '^[0-9]*% tests passed' "$log"
    ((status)) && sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$log"
  elif ((status)); then
    tail -n 40 "$log" | sed 's/^/  | /'
  fi
  ((status)) && echo "The tests' whole output is in $log"
  return "$status"
}

# build DIR [cmake options...]: configure once, then build incrementally.
build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >&2
  fi
  cmake --build "$dir" -j"$(jobs_count)" >&2
}

# The Windows build in build-windows/ (see windows_build).
WINDOWS_DIR="$ROOT/build-windows"

# windows_build [cmake options...]: GoogleTest built from Debian's sources with
# the cross compiler (once), a Wine prefix of the build's own (once), then the
# project cross-built for 64-bit Windows, its programs run under Wine by ctest.
windows_build() {
  local gtest_src=/usr/src/googletest
  local gtest="$WINDOWS_DIR/googletest"
  if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S "$gtest_src" -B "$WINDOWS_DIR/googletest-build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >&2
    cmake --build "$WINDOWS_DIR/googletest-build" -j"$(jobs_count)" >&2
    cmake --install "$WINDOWS_DIR/googletest-build" >&2
  fi
  export WINEPREFIX="$WINDOWS_DIR/wine-prefix" WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Preparing the Wine prefix $WINEPREFIX" >&2
    wineboot --init >&2 2>/dev/null || true
    wineserver --wait || true
  fi
  build "$WINDOWS_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DDRAVIK_GUI=OFF -DGTest_DIR="$gtest/lib/cmake/GTest" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$ROOT/scripts/wine-run;$WINEPREFIX" "$@"
}
