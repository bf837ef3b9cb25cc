# Shared by scripts/run, scripts/test and bench/run: the Debian packages the
# project needs, installing the missing ones, and the build in build/.

# Build tools, Qt 6 with its web engine and SVG support, and the virtual
# desktop the tests run on (X server, window manager, notification area,
# input driver, window-property reader).
WEBVANE_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-webengine-dev qt6-svg-dev libqt6svg6 libgl-dev
  # The font configuration, read ahead of Qt's font database at start.
  libfontconfig-dev
  qt6-image-formats-plugins fonts-dejavu-core
  # Qt's platform for Wayland sessions.
  qt6-wayland
  # Opens a downloaded file or its folder with the desktop's program.
  xdg-utils
  xvfb xauth openbox trayer xdotool x11-utils
  # The screen read through X shared memory (xcb and its MIT-SHM binding),
  # the pointer's device positions (XInput 2), and a nested X server with
  # two monitors for the capture tests (and xrandr to name the second).
  libxcb1-dev libxcb-shm0-dev libxcb-xinput-dev xserver-xephyr x11-xserver-utils
  # The capture benchmark: Xlib and its shared-memory extension for the
  # floor program, and a one-shot screenshot tool to compare with.
  libx11-dev libxext-dev scrot
  # The start benchmark's watcher of a window's first drawn pixels.
  libxdamage-dev
  # The install test's checkers of the desktop entry and the software-centre
  # metadata.
  desktop-file-utils appstream
  # A session bus of each test's own (the hand-over to a running copy), and
  # the certificate of the tests' HTTPS server.
  dbus openssl
)

# The sanitizer build and the fuzzers: clang with its sanitizer and libFuzzer
# runtimes, and Mesa's GL driver, kept loaded in the sanitized tests.
WEBVANE_SANITIZE_PACKAGES=(clang libclang-rt-14-dev libgl1-mesa-dri)

webvane_root() {
  cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd
}

install_packages() {
  local missing=()
  local p
  for p in "${WEBVANE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  # sudo resets the environment, so the setting reaches apt-get through env.
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Installing needs root: run this as root, or install sudo." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  # Another install may hold the package lock for a while: wait for it.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
}

build_webvane() {
  local root
  root=$(webvane_root)
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${WEBVANE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
  cmake --build "$root/build" -j "$(nproc)"
}

# The sanitizer build, with the fuzz targets, in build-sanitize/; arguments go
# to the build (--target=NAME builds only that).
build_webvane_sanitized() {
  local root
  root=$(webvane_root)
  cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWEBVANE_SANITIZE=ON >/dev/null
  cmake --build "$root/build-sanitize" -j "$(nproc)" "$@"
}

# How the sanitized programs report: every fault fails the run, and only the
# system libraries' own leaks listed in tests/sanitizer/lsan.supp are passed
# over. The web engine deletes some of its objects with the size of another
# type; clang 14 compiles no sized delete into our code, so that check can
# only ever see system libraries and is off.
export_sanitizer_options() {
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:new_delete_type_mismatch=0"
  export LSAN_OPTIONS="suppressions=$(webvane_root)/tests/sanitizer/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  # The GL driver that Mesa loads under Xvfb keeps its memory in globals and
  # is unloaded before the leak check, which would then count that memory as
  # leaked: loaded from the start, it stays until the process ends.
  local driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
  [ -e "$driver" ] && export LD_PRELOAD="$driver"
  return 0
}
