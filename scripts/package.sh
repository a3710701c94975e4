#!/usr/bin/env bash
# Builds the Debian package (corvane_<version>_<arch>.deb) from the install
# rules. By default it configures a Release build of the executable alone in
# build-package and leaves the package in the repository's root.
#
#   scripts/package.sh [--build-dir DIR] [--no-build] [--output DIR]
#
# --build-dir DIR   use (and configure, unless --no-build) this build folder
# --no-build        package DIR as it is built (the tests use their own build)
# --output DIR      where the .deb goes
# Prints the package's path on the last line of standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"
output="$root"
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "usage: $0 [--build-dir DIR] [--no-build] [--output DIR]" >&2; exit 2 ;;
  esac
done
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "error: $tool is missing; run scripts/setup.sh" >&2
    exit 1
  fi
done

if [ "$do_build" = 1 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target corvane corvane_manpage
fi

mkdir -p "$output"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
(cd "$build" && cpack -G DEB -B "$stage" >"$stage/cpack.log" 2>&1) || {
  cat "$stage/cpack.log" >&2
  echo "error: cpack failed" >&2
  exit 1
}
deb=$(find "$stage" -maxdepth 1 -name 'corvane_*.deb' -print -quit)
if [ -z "$deb" ]; then
  cat "$stage/cpack.log" >&2
  echo "error: cpack wrote no package" >&2
  exit 1
fi
mv -f "$deb" "$output/"
echo "$output/$(basename "$deb")"
