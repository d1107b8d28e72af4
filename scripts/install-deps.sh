#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing
# when they are all present already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev
    fdisk gdisk
    # The manager's crash test makes an ext4 image and checks it afterwards.
    e2fsprogs
    # The capacity text test builds a German locale with localedef.
    locales
    # The manager's desktop tests: an X server, a notification area, xcb.
    xvfb xauth trayer libxcb1-dev
)
# The setup program's cross build and its tests under Wine add their own.
if [[ "${WITH_WINDOWS_SETUP:-1}" == 1 && -f "$(dirname "$0")/../setup/packages.txt" ]]; then
    mapfile -t -O "${#packages[@]}" packages < <(grep -v '^#' "$(dirname "$0")/../setup/packages.txt" | grep .)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}"
# Wine's 32-bit half comes from the i386 architecture, which must be known
# before the package lists are fetched.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
