# Sourced by the scripts (never run): what several of them do the same way. Moves to the
# project's root, where the scripts and CMake's presets (CMakePresets.json) name every path.
# shellcheck shell=bash

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

# korvenel_jobs [MOST]: how many jobs to build and test with: CMAKE_BUILD_PARALLEL_LEVEL where
# it is set (so that a shared machine can be spared), else one a processor; at most MOST.
korvenel_jobs() {
  local jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
  [[ -z ${1:-} ]] || ((jobs <= $1)) || jobs=$1
  echo "$jobs"
}

# korvenel_version: the program's version, from project() in CMakeLists.txt, where it is set once.
korvenel_version() {
  local version
  version=$(sed -n 's/^project(Korvenel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [[ -n $version ]] || {
    echo "$(basename "$0"): no project VERSION in CMakeLists.txt" >&2
    return 1
  }
  echo "$version"
}

# korvenel_install_packages PACKAGE...: installs those of the Debian packages that are missing,
# without their recommendations, asking nothing; through sudo unless run as root. The package
# lists are brought up to date first, and only when something is to be installed; a package
# of another architecture (wine32:i386) adds that architecture to dpkg's.
korvenel_install_packages() {
  local package missing=() sudo=() arch
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if [[ $arch != "$(dpkg --print-architecture)" ]] &&
      ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      "${sudo[@]}" dpkg --add-architecture "$arch"
    fi
  done
  echo "$(basename "$0"): installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# korvenel_display_opens: whether the user's display (DISPLAY) can be opened; xset succeeds
# only when it can.
korvenel_display_opens() {
  [[ -n ${DISPLAY:-} ]] && command -v xset >/dev/null && xset q >/dev/null 2>&1
}

# korvenel_no_display WHERE: says that there is no display and where the program races instead.
korvenel_no_display() {
  echo "No display to open (DISPLAY=${DISPLAY:-unset}): racing once $1."
}

# korvenel_screenshots_saved PREFIX: names the screenshots that a race without a display saved,
# out/PREFIXbefore.png and out/PREFIXafter.png.
korvenel_screenshots_saved() {
  echo "Screenshots of the window before and after the race:"
  echo "  $PWD/out/${1}before.png"
  echo "  $PWD/out/${1}after.png"
}

# korvenel_race_on_private_server PREFIX COMMAND...: for a program run where no display can be
# opened: installs what a private X server takes (scripts/setup screen), starts COMMAND on one
# (scripts/with-xserver), races once and saves the window before and after the race as
# out/PREFIXbefore.png and out/PREFIXafter.png (tests/e2e/race_screenshots.py).
korvenel_race_on_private_server() {
  local prefix=$1
  shift
  korvenel_no_display "on a private X server"
  scripts/setup screen
  mkdir -p out
  PYTHONDONTWRITEBYTECODE=1 scripts/with-xserver tests/e2e/race_screenshots.py \
    ${prefix:+--name-prefix "$prefix"} "$@" out
  korvenel_screenshots_saved "$prefix"
}

# korvenel_cpack PRESET FILE-PATTERN: makes a package with CPack's PRESET (CMakePresets.json),
# which works under its configure preset's build directory, and moves the one file it made that
# matches FILE-PATTERN to dist/. Prints the package's path.
korvenel_cpack() {
  local preset=$1 pattern=$2 dir made
  dir=$(python3 -c '
import json, sys
presets = json.load(open("CMakePresets.json"))["packagePresets"]
print(next((p["packageDirectory"] for p in presets if p["name"] == sys.argv[1]), ""))
' "$preset")
  dir=${dir#"\${sourceDir}/"}
  [[ -n $dir ]] || {
    echo "$(basename "$0"): no package preset $preset in CMakePresets.json" >&2
    return 1
  }
  rm -rf "$dir"
  cpack --preset "$preset" >/dev/null
  made=$(find "$dir" -maxdepth 1 -name "$pattern")
  [[ -n $made && $(wc -l <<<"$made") -eq 1 ]] || {
    echo "$(basename "$0"): cpack made no $pattern in $dir" >&2
    return 1
  }
  mkdir -p dist
  mv "$made" dist/
  echo "built dist/$(basename "$made")"
}
