#!/bin/sh
# Runs a test command on a private session bus with a Secret Service of its own (gnome-keyring,
# unlocked with a throw-away password), so the secure store meets a real keyring without
# touching the user's. Exits 77 (skipped) when the tools are not installed.
set -u
command -v dbus-run-session >/dev/null 2>&1 || exit 77
command -v gnome-keyring-daemon >/dev/null 2>&1 || exit 77

root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -p "$root/home" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_DATA_HOME="$root/home/.local/share"
export XDG_CONFIG_HOME="$root/home/.config"
export XDG_CACHE_HOME="$root/home/.cache"
export XDG_RUNTIME_DIR="$root/runtime"

dbus-run-session -- sh -c '
  printf "keyring-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77
  TOVIK_PRIVATE_SECRET_SERVICE=1 "$@"
' keyring "$@"
