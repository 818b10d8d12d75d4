# Cross build for 64-bit ARM (phones) with Debian's cross compiler and the arm64 multiarch
# libraries in /usr/lib/aarch64-linux-gnu. Programs the build runs (the bake, the AR picture,
# the tests) go through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# Host programs (ffmpeg, python3) come from the machine; libraries and headers for arm64 only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
