#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, skipping what is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config gettext libglib2.0-dev
  libwxgtk3.2-dev libjpeg62-turbo-dev libtiff-dev libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libopencv-dev
)
if [ "${1:-}" = "--package" ]; then
  packages+=(debhelper dpkg-dev fakeroot lintian git)
fi
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xauth ffmpeg libjpeg-turbo-progs python3 python3-pyatspi at-spi2-core dbus xdotool imagemagick
             clang libclang-rt-14-dev desktop-file-utils appstream fonts-ipafont-gothic
             qemu-system-x86 busybox-static kmod cpio udev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please run as root or install sudo: missing ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq </dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
