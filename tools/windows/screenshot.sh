#!/usr/bin/env bash
# Shows the Windows program's window under Wine on a virtual screen (Xvfb),
# in German (the user locale de-DE, so lng/de.ini applies), with four
# simulated cards, and takes a picture of it:
#   build-windows/screenshot-de.png (copy it to docs/screenshots/ to publish)
# Fails when the window does not appear within two minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/wine-env.sh
folder=$PWD/build-windows/k8055-dorix
picture=build-windows/screenshot-de.png
display=:$((70 + RANDOM % 20))
work=$(mktemp -d)
xvfb=""
pid=""
stop() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

# A Wine server started without this display would keep the program's
# windows off it.
wineserver -k 2>/dev/null || true
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 1 40); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.25; done

# From the portable folder, so the language file beside it is found; the
# window shown by Windows' own platform plugin, whatever the prefix says.
(cd "$folder" && LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 wine ./k8055-dorix.exe -platform windows \
    --simulate=0,1,2,3 --open=0,1 --start --port=$((20000 + RANDOM % 10000)) \
    --settings="$(windows_path "$work/settings.ini")" >"$work/out" 2>&1) &
pid=$!

window=""
for _ in $(seq 1 240); do
    window=$(xwininfo -root -tree 2>/dev/null | grep -m1 '"Control Server K8055' | awk '{print $1}') || true
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "screenshot: the window did not appear:" >&2; cat "$work/out" >&2; exit 1; }
# Let it finish drawing: until two pictures a second apart are the same.
previous=""
for _ in $(seq 1 20); do
    sleep 1
    import -window "$window" "$work/shot.png"
    sum=$(md5sum <"$work/shot.png")
    [ "$sum" = "$previous" ] && break
    previous=$sum
done
cp "$work/shot.png" "$picture"
echo "screenshot: $picture ($(identify -format '%wx%h' "$picture"))"
