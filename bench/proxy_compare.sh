#!/usr/bin/env bash
# Builds and runs the proxy benchmark (direct vs nginx with an upstream
# keep-alive pool vs Corvane; kept client connections; a plain and an HTTPS
# upstream), installing nginx when it is missing. Run by hand, never in CI;
# figures go into closing notes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq nginx-light >/dev/null || $sudo apt-get install -y -qq nginx >/dev/null
fi
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j"$(nproc)" --target proxy_compare
exec "$root/build-release/bench/proxy_compare"
