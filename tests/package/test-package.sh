#!/usr/bin/env bash
# Makes the Debian package from the build in BUILD, checks that this machine could install it
# (its dependencies, as dpkg-shlibdeps computed them, resolve), installs it into a fresh root
# and starts the installed program headless until its main window is shown.
# Exit code 77: skipped (not root, or no dpkg tools).
# Usage: test-package.sh BUILD
set -euo pipefail
build="$(cd "$1" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root"
    exit 77
fi
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps apt-get python3; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
[ -x "$build/glimmerbook" ] || { echo "SKIP: the program is not built in $build"; exit 77; }

work="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log") \
    || { cat "$work/cpack.log"; echo "cpack failed"; exit 1; }
deb="$(ls "$work"/out/glimmerbook_*.deb)"
echo "package: $(basename "$deb")"

# Contents: the program, its data, the desktop entry, icon and AppStream file.
id=example.glimmerbook.Glimmerbook
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/glimmerbook ./usr/share/glimmerbook/promo/ \
    "./usr/share/applications/$id.desktop" "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
    "./usr/share/metainfo/$id.metainfo.xml"; do
    grep -qF " $f" <<< "$contents" || { echo "not in the package: $f"; exit 1; }
done

# Dependencies computed from the binary: the libraries it links to are named.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libvips42 libexiv2-27 libraw20 libqt6widgets6 libturbojpeg0 libqt6sql6-sqlite; do
    grep -q "\b$lib\b" <<< "$depends" || { echo "Depends lacks $lib"; exit 1; }
done
# This machine could install it: every dependency resolves (a simulation, nothing changes).
apt-get install -s -qq "$deb" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }

# Installed into a fresh root of its own.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -i "$deb" \
    > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" -s glimmerbook | grep -q '^Status: install ok installed'
program="$root/usr/bin/glimmerbook"

"$program" --version | grep -q '^glimmerbook ' || { echo "--version failed"; exit 1; }

# Started headless: its main window is shown.
home="$work/home"
runtime="$work/runtime"
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
GLIMMERBOOK_HOME="$home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$runtime" \
    QT_QPA_PLATFORM=offscreen GLIMMERBOOK_UNATTENDED=1 GLIMMERBOOK_TEST_CONTROL=1 \
    "$program" > "$work/program.log" 2>&1 &
pid=$!
ask() {
    python3 - "$runtime" "$1" << 'PY'
import glob, socket, sys
for path in glob.glob(sys.argv[1] + "/glimmerbook-*"):
    try:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(2)
        s.connect(path)
        s.sendall(sys.argv[2].encode() + b"\n")
        reply = b""
        while not reply.endswith(b"\n"):
            chunk = s.recv(256)
            if not chunk:
                break
            reply += chunk
        print(reply.decode().strip())
        sys.exit(0)
    except OSError:
        pass
print("no instance")
PY
}
state="no instance"
for _ in $(seq 1 120); do
    state="$(ask state)"
    [ "$state" = "visible" ] && break
    kill -0 "$pid" 2> /dev/null || { cat "$work/program.log"; echo "the program ended"; exit 1; }
    sleep 0.5
done
[ "$state" = "visible" ] || { cat "$work/program.log"; echo "main window not shown: $state"; exit 1; }
[ "$(ask shutdown)" = "ending" ]
wait "$pid"
pid=""
echo "installed package starts"
