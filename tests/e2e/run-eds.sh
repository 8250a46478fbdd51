#!/usr/bin/env bash
# Runs run-bundle.sh (same arguments) with the user's address book on a private Evolution
# Data Server: throw-away home and XDG folders, and a private session bus on which the
# service starts by D-Bus activation and which ends with the run.
set -uo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{home,config,data,cache}
here=$(dirname "$0")
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
  GSETTINGS_BACKEND=memory \
  dbus-run-session -- "$here/run-bundle.sh" "$@"
