#!/usr/bin/env bash
# Checks the installer as a Windows user would meet it, under Wine: a silent
# install (/S) puts the program, its language files and lab page, the
# Start-menu entry and the "Apps" entry in place; the installed program
# answers HTTP (check-http.sh); the silent uninstall removes all of it and
# keeps nothing but the user's settings. NSIS's /S exits 0 even when it
# fails, so each result is looked at.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/wine-env.sh
version=$(sed -n 's/^project(k8055-dorix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=build-windows/k8055-dorix-$version-setup.exe
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\k8055-dorix'

unix_folder() {
    winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null
}
local_app_data=$(unix_folder LOCALAPPDATA)
app_data=$(unix_folder APPDATA)
folder=$local_app_data/Programs/k8055-dorix
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/K8055 D.O.R.I.X..lnk"
fail() { echo "check-install: $*" >&2; exit 1; }

echo "== silent install of $setup"
rm -rf "$folder"
wine "$setup" /S
wineserver -w
for file in bin/k8055-dorix.exe bin/Qt6Core.dll bin/platforms/qwindows.dll \
    share/k8055-dorix/lng/de.ini share/k8055-dorix/web/index.html LICENSE.txt uninstall.exe; do
    [ -f "$folder/$file" ] || fail "not installed: $folder/$file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry: $shortcut"
wine reg query "$key" /v DisplayName 2>/dev/null | grep -q "K8055 D.O.R.I.X." || fail "no Apps entry $key"
wine reg query "$key" /v QuietUninstallString 2>/dev/null | grep -q 'uninstall.exe" /S' ||
    fail "no silent uninstall in $key"
echo "installed in $folder ($(du -sh "$folder" | cut -f1)), Start-menu entry and Apps entry present"

tools/windows/check-http.sh "$folder/bin/k8055-dorix.exe"

echo "== silent uninstall"
wine "$folder/uninstall.exe" /S
wineserver -w
# The uninstaller runs from a copy of itself that ends after it returns.
for _ in $(seq 1 60); do [ -e "$folder" ] || break; sleep 0.5; done
[ ! -e "$folder" ] || fail "left behind: $(find "$folder" | head -5)"
[ ! -e "$shortcut" ] || fail "Start-menu entry left behind"
! wine reg query "$key" >/dev/null 2>&1 || fail "Apps entry left behind"
echo "== install and uninstall: ok"
