#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds Corvane and runs the
# engine in the foreground until it is asked to stop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target corvane
exec "$root/build/corvane" --console
