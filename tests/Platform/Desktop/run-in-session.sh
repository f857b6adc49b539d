#!/bin/sh
# Runs a test program in a desktop session of its own, so the tests of the secret service and the
# portal never touch the session (or the keyring) of whoever runs them:
#   run-in-session.sh MODE PROGRAM [ARGUMENTS...]
# MODE is one of
#   no-bus          no session bus at all
#   bare-bus        a private session bus on which no service runs or can be started
#   keyring-locked  that bus with gnome-keyring running, but no keyring unlocked (none exists)
#   keyring         that bus with gnome-keyring running and a login keyring unlocked by a test password
# HOME, XDG_RUNTIME_DIR and the XDG data folders point into a temporary folder, removed at the
# end with the bus and the keyring daemon; DISPLAY and WAYLAND_DISPLAY are unset, so nothing can
# wait for a prompt on a screen. The program sees the mode in LANTERNFIG_DESKTOP_TEST_ENV.
set -eu
mode=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/lanternfig-session.XXXXXX")
cleanup() {
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$work/home" "$work/runtime"
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
export LANTERNFIG_DESKTOP_TEST_ENV="$mode"
# The keyring's password: the test's own, in the environment of this session only.
export LANTERNFIG_TEST_KEYRING_PASSWORD="lanternfig-test-keyring"

# A session bus without service folders: only what this script starts runs on it.
cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# Inside the bus: starts gnome-keyring in the foreground (so its id is known and it is ended by
# that id), waits until it serves the Secret Service, runs the program, stops the daemon.
cat > "$work/with-keyring.sh" <<'INNER'
#!/bin/sh
unlock=$1
shift
if [ "$unlock" = yes ]; then
    printf %s "$LANTERNFIG_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
else
    gnome-keyring-daemon --foreground --start --components=secrets </dev/null >/dev/null 2>&1 &
fi
keyring=$!
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$keyring" 2>/dev/null; then
        echo "gnome-keyring-daemon did not start on the test bus" >&2
        kill "$keyring" 2>/dev/null || true
        exit 1
    fi
    sleep 0.05
done
status=0
"$@" || status=$?
kill "$keyring" 2>/dev/null || true
wait "$keyring" 2>/dev/null || true
exit "$status"
INNER

case "$mode" in
no-bus)
    # No address and no bus socket in the runtime folder: GLib finds no bus.
    timeout -k 5 120 "$@"
    ;;
bare-bus)
    timeout -k 5 120 dbus-run-session --config-file="$work/bus.conf" -- "$@"
    ;;
keyring-locked)
    timeout -k 5 120 dbus-run-session --config-file="$work/bus.conf" -- sh "$work/with-keyring.sh" no "$@"
    ;;
keyring)
    timeout -k 5 120 dbus-run-session --config-file="$work/bus.conf" -- sh "$work/with-keyring.sh" yes "$@"
    ;;
*)
    echo "usage: run-in-session.sh no-bus|bare-bus|keyring-locked|keyring PROGRAM [ARGUMENTS...]" >&2
    exit 2
    ;;
esac
