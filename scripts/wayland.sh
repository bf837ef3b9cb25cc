# A private headless Wayland session for the tests: sway on its headless
# back end, its own runtime directory and session bus, pipewire and the
# desktop portals, all run as an ordinary user (sway refuses root; as root
# the session runs as the system user webvane-wayland, made when missing).
# start_wayland exports WEBVANE_WAYLAND_SESSION, the file that
# scripts/wayland-run reads to run a command inside the session;
# stop_wayland ends exactly the processes start_wayland started. Needs
# common.sh.

WEBVANE_WAYLAND_PACKAGES=(
  sway xwayland pipewire dbus libglib2.0-bin grim wtype qt6-wayland
  # Version 1.16 of the portal offers Screenshot only beside an Access
  # implementation, which the GTK portal brings.
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk
  # A panel with a notification area (StatusNotifierItem).
  waybar
)
WEBVANE_WAYLAND_USER=webvane-wayland
WEBVANE_WAYLAND_PIDS=()

# The session's size, the screen the tests compare pixels on.
WEBVANE_WAYLAND_OUTPUT=1280x800

# The prefix that runs a command as the session's user.
session_user_prefix() {
  WEBVANE_AS_USER=()
  if [ "$(id -u)" -eq 0 ]; then
    WEBVANE_AS_USER=(setpriv --reuid="$WEBVANE_WAYLAND_USER" --regid="$WEBVANE_WAYLAND_USER"
      --clear-groups)
  fi
  if [ -n "${WEBVANE_WAYLAND_NS:-}" ]; then
    WEBVANE_AS_USER=(nsenter --mount="$WEBVANE_WAYLAND_NS" -- "${WEBVANE_AS_USER[@]}")
  fi
}

# as_session_user COMMAND...: runs COMMAND as the session's user.
as_session_user() {
  session_user_prefix
  "${WEBVANE_AS_USER[@]}" "$@"
}

# wait_for TRIES COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, at most TRIES times.
wait_for() {
  local tries=$1 i
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

bus_has_name() {
  as_session_user env -i DBUS_SESSION_BUS_ADDRESS="unix:path=$WEBVANE_WAYLAND_DIR/bus" \
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# session_start NAME COMMAND...: starts COMMAND in the background inside the
# session, its output in NAME.log of the session directory.
session_start() {
  local name=$1 dir=$WEBVANE_WAYLAND_DIR
  shift
  session_user_prefix
  # Started as a simple command (not through a function), so that $! is
  # the process itself: setpriv and env replace themselves with it.
  "${WEBVANE_AS_USER[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$dir/home" \
    XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/home/.config" \
    XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland NO_AT_BRIDGE=1 GTK_A11Y=none \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" SWAYSOCK="$dir/sway.sock" \
    ${WEBVANE_WAYLAND_DISPLAY:+WAYLAND_DISPLAY="$WEBVANE_WAYLAND_DISPLAY"} \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "$@" >"$dir/$name.log" 2>&1 &
  WEBVANE_WAYLAND_PIDS+=($!)
}

wayland_installed() {
  command -v sway >/dev/null && command -v grim >/dev/null &&
    [ -x /usr/libexec/xdg-desktop-portal ] && [ -x /usr/libexec/xdg-desktop-portal-wlr ]
}

start_wayland() {
  if ! wayland_installed; then
    echo "wayland.sh: sway, grim or the portals are missing: the Wayland tests are skipped" >&2
    return 0
  fi
  if [ "$(id -u)" -eq 0 ] && ! id "$WEBVANE_WAYLAND_USER" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$WEBVANE_WAYLAND_USER" || return 1
  fi
  # The tests run as the session's user, who must reach the sources and
  # the build (a clone in root's home is out of reach): without that the
  # Wayland tests are skipped, and said so here.
  local root
  root=$(webvane_root)
  if ! as_session_user test -r "$root/tests/fixtures/bus-without-services.conf" ||
    ! as_session_user test -x "$root/build"; then
    echo "wayland.sh: $WEBVANE_WAYLAND_USER cannot read $root: the Wayland tests are skipped" >&2
    return 0
  fi
  local dir
  dir=$(mktemp -d /tmp/webvane-wayland.XXXXXX) || return 1
  WEBVANE_WAYLAND_DIR=$dir
  mkdir -p "$dir/home/.config"
  cat >"$dir/sway.conf" <<EOF
output HEADLESS-1 resolution $WEBVANE_WAYLAND_OUTPUT position 0 0 bg #204060 solid_color
xwayland enable
default_border none
focus_follows_mouse no
# Windows keep the size they ask for, and one coming or going leaves the
# others as they are.
for_window [title=".*"] floating enable
EOF
  # A panel at the bottom edge holding only the notification area.
  mkdir -p "$dir/home/.config/waybar"
  echo '{ "position": "bottom", "height": 24, "modules-right": ["tray"] }' \
    >"$dir/home/.config/waybar/config"
  mkdir -m 1777 "$dir/tmp"
  [ "$(id -u)" -eq 0 ] && chown -R "$WEBVANE_WAYLAND_USER:" "$dir"
  chmod 700 "$dir"
  # As root the session and its tests get a /tmp of their own, the
  # session's tmp/: the portal's back end writes every picture of the
  # screen to one fixed file there, which other sessions would share.
  WEBVANE_WAYLAND_NS=
  if [ "$(id -u)" -eq 0 ]; then
    # A checkout under /tmp stays where it is inside the private /tmp.
    unshare --mount --propagation private sh -c 'mkdir -p "$1/tmp/${1##*/}" &&
      mount --bind "$1" "$1/tmp/${1##*/}" &&
      case "$2" in /tmp/*) mkdir -p "$1$2" && mount --rbind "$2" "$1$2" ;; esac &&
      mount --rbind "$1/tmp" /tmp && exec sleep infinity' \
      sh "$dir" "$(webvane_root)" &
    WEBVANE_WAYLAND_PIDS+=($!)
    if ! wait_for 300 nsenter --mount="/proc/$!/ns/mnt" -- test -e "/tmp/${dir##*/}/sway.conf"; then
      echo "wayland.sh: no private /tmp for the session" >&2
      return 1
    fi
    WEBVANE_WAYLAND_NS=/proc/$!/ns/mnt
  fi

  session_start dbus dbus-daemon --session --nofork --address="unix:path=$dir/bus"
  if ! wait_for 300 bus_has_name org.freedesktop.DBus; then
    echo "wayland.sh: the session bus did not start" >&2
    return 1
  fi
  session_start sway sway -c "$dir/sway.conf"
  if ! wait_for 300 as_session_user env -i SWAYSOCK="$dir/sway.sock" swaymsg -t get_outputs; then
    echo "wayland.sh: sway did not start: $(tail -n 3 "$dir/sway.log")" >&2
    return 1
  fi
  local socket
  for socket in "$dir"/wayland-[0-9]*; do
    [[ $socket == *.lock ]] || WEBVANE_WAYLAND_DISPLAY=${socket##*/}
  done
  # The X display sway serves through XWayland, for X11 clients.
  as_session_user env -i SWAYSOCK="$dir/sway.sock" swaymsg -q exec "printenv DISPLAY >$dir/x-display"
  if ! wait_for 300 test -s "$dir/x-display"; then
    echo "wayland.sh: sway names no X display" >&2
    return 1
  fi
  # Services the bus starts on demand find the compositor too.
  as_session_user env -i DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" \
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.UpdateActivationEnvironment \
    "dict:string:string:WAYLAND_DISPLAY,$WEBVANE_WAYLAND_DISPLAY" >/dev/null
  session_start pipewire pipewire
  # The portal's back end gives up on screen casts for good when pipewire
  # does not take connections yet (which comes late on a loaded machine).
  if ! wait_for 300 test -S "$dir/pipewire-0"; then
    echo "wayland.sh: pipewire did not start" >&2
    return 1
  fi
  session_start portal-wlr /usr/libexec/xdg-desktop-portal-wlr
  session_start portal-gtk /usr/libexec/xdg-desktop-portal-gtk
  if ! wait_for 300 bus_has_name org.freedesktop.impl.portal.desktop.wlr ||
    ! wait_for 300 bus_has_name org.freedesktop.impl.portal.desktop.gtk; then
    echo "wayland.sh: the portal back ends did not start" >&2
    return 1
  fi
  session_start portal /usr/libexec/xdg-desktop-portal
  if ! wait_for 300 bus_has_name org.freedesktop.portal.Desktop; then
    echo "wayland.sh: the desktop portal did not start" >&2
    return 1
  fi
  session_start waybar waybar
  if ! wait_for 300 bus_has_name org.kde.StatusNotifierWatcher; then
    echo "wayland.sh: the panel's notification area did not start" >&2
    return 1
  fi
  cat >"$dir/session" <<EOF
WEBVANE_WAYLAND_DIR=$dir
WEBVANE_WAYLAND_USER=$WEBVANE_WAYLAND_USER
WAYLAND_DISPLAY=$dir/$WEBVANE_WAYLAND_DISPLAY
XWAYLAND_DISPLAY=$(cat "$dir/x-display")
DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
SWAYSOCK=$dir/sway.sock
WEBVANE_WAYLAND_NS=$WEBVANE_WAYLAND_NS
EOF
  export WEBVANE_WAYLAND_SESSION="$dir/session"
}

stop_wayland() {
  local i pid
  for ((i = ${#WEBVANE_WAYLAND_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${WEBVANE_WAYLAND_PIDS[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  WEBVANE_WAYLAND_PIDS=()
  # The document portal, started by the bus on demand, may still hold its
  # directory: what cannot be removed is left, and is no failure of the run.
  [ -n "${WEBVANE_WAYLAND_DIR:-}" ] && { rm -rf "$WEBVANE_WAYLAND_DIR" 2>/dev/null || true; }
  unset WEBVANE_WAYLAND_SESSION WEBVANE_WAYLAND_DIR WEBVANE_WAYLAND_DISPLAY WEBVANE_WAYLAND_NS
}
