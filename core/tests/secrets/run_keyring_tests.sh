#!/bin/sh
# Runs the keyring test program ($1, further arguments passed on) against a real gnome-keyring: a
# private D-Bus session, a throwaway home, and a throwaway login keyring (gnome-keyring creates
# none for an empty password, so the test keyring gets a fixed one; it is deleted with the home).
# When the session or the daemon cannot be started, the program still runs and skips its tests,
# told why through VORNALITH_TEST_KEYRING_UNAVAILABLE.
set -u
program=$1
shift

home=$(mktemp -d "${TMPDIR:-/tmp}/vornalith-keyring.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

unavailable=""
command -v dbus-run-session >/dev/null 2>&1 || unavailable="dbus-run-session is not installed"
command -v dbus-daemon >/dev/null 2>&1 || unavailable="dbus-daemon is not installed"
command -v gnome-keyring-daemon >/dev/null 2>&1 || unavailable="gnome-keyring-daemon is not installed"
if [ -n "$unavailable" ]; then
    VORNALITH_TEST_KEYRING_UNAVAILABLE="$unavailable" "$program" "$@"
    exit $?
fi

# The inner shell starts the daemon inside the session, then runs the program there; the daemon
# ends with the session's bus.
dbus-run-session -- sh -c '
    program=$1; shift
    if out=$(printf "vornalith-test" | gnome-keyring-daemon --unlock --components=secrets 2>&1); then
        "$program" "$@"
        exit $?
    fi
    VORNALITH_TEST_KEYRING_UNAVAILABLE="gnome-keyring-daemon --unlock failed: $out" "$program" "$@"
' keyring-session "$program" "$@"
exit $?
