#!/bin/sh
# Runs a command inside a private session bus whose Secret Service (GNOME
# Keyring) keeps its keyring in a throwaway home directory, unlocked with a
# test password. Exits 77 (skipped) when the tools are not installed.
set -u
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)" >&2
    exit 77
  fi
done
home=$(mktemp -d "${TMPDIR:-/tmp}/corvane-keyring-XXXXXX") || exit 1
mkdir -m 0700 "$home/run"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" CORVANE_TEST_SECRET_SERVICE=1 \
  dbus-run-session -- sh -c '
    printf %s test-keyring-password |
      gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    exec "$@"' sh "$@" || status=$?
rm -rf "$home"
exit "$status"
