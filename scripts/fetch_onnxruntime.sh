#!/usr/bin/env bash
# Fetches ONNX Runtime into .deps/onnxruntime/{include,lib}, checked against the
# integrity hash in scripts/onnxruntime.lock. Safe to run again: an extracted
# copy whose stamp matches the lock file is kept as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lock="$root/scripts/onnxruntime.lock"
get() { sed -n "s/^$1=//p" "$lock"; }
package=$(get package)
version=$(get version)
integrity=$(get integrity)
headers=$(get headers)
library=$(get library)

cache="$root/.deps/cache"
dest="$root/.deps/onnxruntime"
stamp="$dest/.stamp"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$integrity" ] &&
   [ -f "$dest/lib/libonnxruntime.so.1" ] && [ -f "$dest/include/onnxruntime_cxx_api.h" ]; then
  exit 0
fi

mkdir -p "$cache"
tarball="$cache/$package-$version.tgz"
check() {
  [ -f "$tarball" ] || return 1
  local actual
  actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
  [ "$actual" = "$integrity" ]
}
if ! check; then
  rm -f "$tarball"
  echo "fetching $package@$version" >&2
  (cd "$cache" && npm pack --silent "$package@$version" >/dev/null)
  if ! check; then
    echo "error: $tarball does not match the recorded integrity hash" >&2
    rm -f "$tarball"
    exit 1
  fi
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$tarball" -C "$tmp" "$headers" "$library"
rm -rf "$dest"
mkdir -p "$dest/include" "$dest/lib"
cp "$tmp/$headers"/*.h "$dest/include/"
cp "$tmp/$library" "$dest/lib/libonnxruntime.so.1"
ln -sf libonnxruntime.so.1 "$dest/lib/libonnxruntime.so"
echo "$integrity" >"$stamp"
