# Sourced by the scripts that run Windows programs under Wine.
#
# prepare_wine_prefix WINE [windows10-desktop]
#   makes the fresh prefix $WINEPREFIX with the Wine loader WINE and keeps
#   Wine's services up for the whole run, so that no test's Wine leaves a
#   background process holding ctest's output open. With
#   "windows10-desktop" the prefix says it is Windows 10 and runs Wine's
#   virtual desktop (a taskbar with a notification area, and the programs'
#   own exit codes at once).
prepare_wine_prefix() {
    local wine=$1 look=${2:-}
    echo "--- preparing a fresh Wine prefix in $WINEPREFIX"
    timeout 300 "$wine" wineboot -i >/dev/null 2>&1
    timeout 120 wineserver -w
    # The user folders are links to $HOME; the tests want real folders.
    find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l | while read -r link; do
        rm "$link"
        mkdir -p "$link"
    done
    if [[ $look == windows10-desktop ]]; then
        local key='HKCU\Software\Wine'
        "$wine" reg add "$key" /v Version /d win10 /f >/dev/null 2>&1
        "$wine" reg add "$key\\Explorer" /v Desktop /d Default /f >/dev/null 2>&1
        "$wine" reg add "$key\\Explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null 2>&1
        timeout 120 wineserver -w
    fi
    wineserver -p
    timeout 120 "$wine" wineboot </dev/null >/dev/null 2>&1
}
