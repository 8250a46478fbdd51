#!/usr/bin/env bash
# Installs every Debian package Zarvel needs to build, test and run, on a fresh Debian 12
# machine. Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain and test tools
  build-essential cmake pkg-config ccache clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nodejs
  # scripts/check-format.sh (git clang-format)
  clang-format
  # libraries
  nlohmann-json3-dev libglib2.0-dev libpcre2-dev libplist-dev libsqlite3-dev
  libgtk-4-dev libadwaita-1-dev libwebkitgtk-6.0-dev libsoup-3.0-dev
  libupower-glib-dev libnm-dev libgeoclue-2-dev
  libfeedback-dev feedbackd
  # pictures and the camera: GdkPixbuf, Cairo, GStreamer (V4L2 and PipeWire sources), the portals
  libgdk-pixbuf-2.0-dev libcairo2-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools gstreamer1.0-pipewire
  libportal-dev libportal-gtk4-dev
  # the camera and picker tests: a desktop session with PipeWire, WirePlumber and the real
  # portal (a python3-dbusmock backend stands in for the desktop's dialogs); clicks as a user's
  # pointer makes them (XTest)
  pipewire pipewire-bin wireplumber xdg-desktop-portal libxtst-dev
  # contacts: the user's address book in Evolution Data Server
  libebook1.2-dev evolution-data-server
  # sound: GStreamer (playbin, wavenc and the other encoders, the discoverer; fakeaudiosink for
  # tests), PulseAudio's client plugins, and a PulseAudio server for the recording tests
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-pulseaudio
  pulseaudio pulseaudio-utils
  # `zarvel install` refreshes the desktop's MIME cache with update-desktop-database
  desktop-file-utils
  # headless runs and service mocks
  xvfb xauth dbus dbus-x11 python3-dbusmock libglib2.0-bin shared-mime-info
  # the location tests run the real GeoClue daemon (and its demo agent) on a private bus,
  # with its configuration bound over the system one by bubblewrap
  geoclue-2.0 bubblewrap
  # the e2e tests' loopback HTTP and WebSocket server
  python3
  # the transfer benchmark's baseline
  curl
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
