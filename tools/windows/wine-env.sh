# Sourced: Wine set up to run the Windows build. A prefix of its own in the
# cache folder (made once), no debug chatter, no Mono or Gecko installs, and
# the folders where the program finds its DLLs (Qt, libmosquitto, MinGW's
# runtime), in WINEPATH as Windows paths on Wine's Z: drive (the root).
source "$(dirname "${BASH_SOURCE[0]}")/libraries.sh"
export WINEPREFIX=${DORIX_WINEPREFIX:-$windows_cache/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

windows_path() {
    echo "Z:${1//\//\\}"
}

wine_dll_folders=("$(library_folder qtbase)/bin" "$(library_folder mosquitto)/bin"
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
WINEPATH=""
for folder in "${wine_dll_folders[@]}"; do
    WINEPATH+="${WINEPATH:+;}$(windows_path "$folder")"
done
export WINEPATH

if [ ! -f "$WINEPREFIX/.ready" ]; then
    mkdir -p "$WINEPREFIX"
    echo "== making a Wine prefix in $WINEPREFIX (once)"
    wineboot -i >/dev/null 2>&1
    # The suites draw off screen, as on Linux.
    wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.ready"
fi
