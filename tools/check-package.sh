#!/usr/bin/env bash
# Builds the Debian package (tools/package.sh) and checks it: lintian (errors
# fail), the desktop entry, the systemd unit, then the program unpacked into a
# scratch root and run from an unrelated directory: --version; a headless
# start on a simulated board that answers a request over loopback, in German
# from the installed lng/de.ini; and its settings saved in $XDG_CONFIG_HOME,
# by a user for whom the unpacked bin folder is read-only and by root, who
# could write there.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(tools/package.sh | tail -n 1)
echo "package: $deb"

fail() {
    echo "check-package: $*" >&2
    exit 1
}

# Lintian runs as root only with a warning of its own; its errors fail here.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"

scratch=$(mktemp -d)
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    chmod -R u+w "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

desktop-file-validate "$root/usr/share/applications/k8055-dorix.desktop"
echo "desktop-file-validate: ok"
unit=$(find "$root" -name k8055-dorix.service)
[ -n "$unit" ] || fail "no systemd unit in the package"
# verify wants the ExecStart binary where the unit names it, and the units it
# depends on, which a scratch root lacks (--root): so a copy of the unit
# names the unpacked binary instead. --man=no: the manual page is checked here.
grep -q "^ExecStart=/usr/bin/k8055-dorix " "$unit" || fail "the unit does not start /usr/bin/k8055-dorix"
[ -f "$root/usr/share/man/man1/k8055-dorix.1.gz" ] || fail "no manual page in the package"
mkdir "$scratch/unit"
sed "s|/usr/bin/k8055-dorix|$root/usr/bin/k8055-dorix|" "$unit" >"$scratch/unit/k8055-dorix.service"
systemd-analyze verify --man=no "$scratch/unit/k8055-dorix.service"
echo "systemd-analyze verify: ok"

binary=$root/usr/bin/k8055-dorix
elsewhere=$scratch/elsewhere # an unrelated current directory, no lng/ in it
mkdir -m 755 "$elsewhere"
cd "$elsewhere"

version=$("$binary" --version)
grep -q "^k8055-dorix " <<<"$version" || fail "--version printed no version: $version"
echo "--version: $version"

# The unpacked bin folder read-only for the user who runs the program. Root
# may write anywhere (access(2) says yes), so as root it runs as nobody.
chmod 555 "$root/usr/bin"
config=$scratch/config
mkdir -m 755 "$config"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$config" "$elsewhere"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

log=$scratch/log
errors=$scratch/errors
answer=""
for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    env LANG=de_DE.UTF-8 LC_ALL= LC_MESSAGES= XDG_CONFIG_HOME="$config" "${as_user[@]}" \
        "$binary" --headless --simulate=0 --open=0 --start --port="$port" --origin='*' \
        >"$log" 2>"$errors" &
    program=$!
    for _ in $(seq 100); do
        grep -q -e "Warte auf Verbindung" -e "Problem" "$log" 2>/dev/null && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    if grep -q "Warte auf Verbindung" "$log"; then
        exec 3<>"/dev/tcp/127.0.0.1/$port"
        printf 'GET /DORIX-COMMAND/CARD0/readallinputs() HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://lab.test\r\n\r\n' >&3
        answer=$(timeout 10 cat <&3 || true)
        exec 3<&-
        break
    fi
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=""
done
[ -n "$program" ] || fail "the unpacked program did not start serving: $(cat "$log" "$errors")"
kill -TERM "$program"
wait "$program" || fail "the program did not end cleanly on SIGTERM: $(cat "$errors")"
program=""

grep -q "^HTTP/1.1 200 OK" <<<"$answer" || fail "no answer to the request: $answer"
echo "request over loopback: $(tail -n 1 <<<"$answer")"
grep -q "K8055-Karte Adr. 0 gefunden" "$log" || fail "no German texts: $(cat "$log")"
echo "German texts from the installed lng/de.ini: ok"

settings=$config/k8055-dorix/k8055-dorix.ini
[ -f "$settings" ] || fail "the settings were not saved to $settings: $(cat "$errors")"
grep -q "^HostPort=$port" "$settings" || fail "the saved settings lack the port"
grep -qF "settings file: $settings" "$errors" || fail "start-up did not name the settings file"
[ ! -e "$root/usr/bin/k8055-dorix.ini" ] || fail "settings written beside the installed binary"
echo "settings saved in \$XDG_CONFIG_HOME: ok"

# Root may write the bin folder, yet an installed program keeps its settings
# in the configuration folder all the same.
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$root/usr/bin"
    root_config=$scratch/root-config
    XDG_CONFIG_HOME="$root_config" "$binary" --headless --simulate=0 >"$log" 2>"$errors" &
    program=$!
    for _ in $(seq 100); do
        grep -q "not listening" "$errors" 2>/dev/null && break
        sleep 0.1
    done
    kill -TERM "$program"
    wait "$program" || fail "the program run by root did not end cleanly: $(cat "$errors")"
    program=""
    [ -f "$root_config/k8055-dorix/k8055-dorix.ini" ] ||
        fail "root's settings are not in \$XDG_CONFIG_HOME: $(cat "$errors")"
    [ ! -e "$root/usr/bin/k8055-dorix.ini" ] || fail "root's settings written beside the binary"
    echo "settings of root in \$XDG_CONFIG_HOME: ok"
fi
[ -f "$root/usr/share/doc/k8055-dorix/examples/nginx-k8055-dorix.conf" ] ||
    fail "no reverse-proxy recipe in the package"
echo "package checks: ok"
