#!/usr/bin/env bash
# Builds the engine and the soak driver, then drives the engine for the given
# minutes (default 30) at concurrency 16 through a local fake upstream; memory
# after the first third of the run may grow by less than 10 %:
#   bench/soak.sh [minutes] [build directory]
# Run by hand, never in CI; figures go into closing notes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
build=${2:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target soak
exec "$build/bench/soak" --minutes "$minutes" --concurrency 16
