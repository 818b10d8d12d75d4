#!/usr/bin/env bash
# Cross-builds Quillo for 64-bit ARM (as phones are) into build-arm64 with Debian's cross
# compiler and arm64 multiarch libraries, and runs the unit tests under qemu-user. Not part
# of CI (see the README for its time). Usage: test-arm64.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

# The machine's own libraries and tools first (the build runs ffmpeg, festival, python3).
bash scripts/install-deps.sh

ARM64_PACKAGES=(
  g++-aarch64-linux-gnu qemu-user-static
  libsdl2-dev:arm64 libsdl2-ttf-dev:arm64 libsdl2-image-dev:arm64 libsdl2-mixer-dev:arm64
  libcurl4-openssl-dev:arm64 libicu-dev:arm64 libjpeg62-turbo-dev:arm64 libpng-dev:arm64
  libexif-dev:arm64 libsqlite3-dev:arm64 libcpp-httplib-dev:arm64 libssl-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64
  libavformat-dev:arm64 libavcodec-dev:arm64 libswscale-dev:arm64 libswresample-dev:arm64
  libavutil-dev:arm64 libv4l-dev:arm64 libbullet-dev:arm64 libcairo2-dev:arm64 libvorbis-dev:arm64
  libpocketsphinx-dev:arm64 libsphinxbase-dev:arm64 libebur128-dev:arm64
  # OpenCV: libopencv-dev and the features2d/calib3d -dev packages pull libgdal32 (through
  # highgui and imgcodecs), which is not Multi-Arch; their libraries alone can be installed.
  libopencv-core-dev:arm64 libopencv-imgproc-dev:arm64 libopencv-flann-dev:arm64
  libopencv-features2d406:arm64 libopencv-calib3d406:arm64
)
missing=()
for p in "${ARM64_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "test-arm64: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  APT_WHO=test-arm64
  source scripts/apt_wait.sh
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then $SUDO dpkg --add-architecture arm64; fi
  apt_get update -q
  # --no-remove: never trade one of the machine's own packages for an arm64 one.
  apt_get install -y -q --no-install-recommends --no-remove "${missing[@]}"
fi

build_dir="${QUILLO_ARM64_BUILD_DIR:-build-arm64}"
jobs="${QUILLO_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake -G Ninja -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=scripts/arm64-toolchain.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"

# The unit tests. Left out: what starts another of the build's programs itself rather than
# through the emulator (an arm64 program cannot start another without the kernel's binfmt
# hook) and the window under Xvfb.
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -LE "^(e2e|window)$" "$@"
