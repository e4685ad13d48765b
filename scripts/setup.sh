#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Idempotent: when
# everything is present it only checks and returns.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-serialport-dev libqt6svg6
  libsodium-dev libvmime-dev libbenchmark-dev libuchardet-dev libphonenumber-dev
  fonts-wqy-microhei xvfb xauth
  fonts-arphic-uming x11-utils
  trayer xdotool imagemagick poppler-utils socat python3-aiosmtpd msmtp openssl
  strace libxtst-dev
  clang-14 libclang-rt-14-dev
  qt6-translations-l10n librsvg2-bin dpkg-dev file desktop-file-utils appstream
  libarchive-dev python3 python3-vobject
  libopencc-dev libicu-dev unicode-data
  openbox weston qt6-wayland
  libcups2-dev cups-daemon cups-client
  libqt6sql6-psql postgresql
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
