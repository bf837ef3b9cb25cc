# Shared by scripts/run, scripts/test and bench/run: the Debian packages the
# project needs, installing the missing ones, and the build in build/.

# Build tools, Qt 6 with its web engine and SVG support, and the virtual
# desktop the tests run on (X server, window manager, notification area,
# input driver, window-property reader).
WEBVANE_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-webengine-dev qt6-svg-dev libqt6svg6 libgl-dev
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
  # The install test's checkers of the desktop entry and the software-centre
  # metadata.
  desktop-file-utils appstream
)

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
