#!/usr/bin/env bash
# Installs what Quillo needs to build, run and test on Debian 12. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  nlohmann-json3-dev libcurl4-openssl-dev ca-certificates libicu-dev
  libjpeg62-turbo-dev libpng-dev libexif-dev libsqlite3-dev libcpp-httplib-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-core fonts-noto-color-emoji fonts-dejavu-core
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libopencv-dev libv4l-dev libbullet-dev libcairo2-dev
  festival festvox-us-slt-hts flite sox vorbis-tools libvorbis-dev
  libebur128-dev
  xvfb xauth python3
  libcli11-dev
  clang clang-14 libclang-rt-14-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  espeak-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is already installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
APT_WHO=install-deps
source "$(dirname "${BASH_SOURCE[0]}")/apt_wait.sh"
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
