#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing.
# Safe to run again: when everything is present it installs nothing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkgconf ccache
    qt6-base-dev qt6-qpa-plugins libgl-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
    zlib1g-dev libxxhash-dev libgtest-dev libgmock-dev
    gzip time fonts-liberation locales acl attr
    clang-14 libclang-rt-14-dev clang-format-14
    dpkg-dev desktop-file-utils appstream lintian groff-base man-db
    shared-mime-info xdg-utils libfile-mimeinfo-perl
    retroarch libretro-bsnes-mercury-performance xvfb dbus-daemon python3 iproute2
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "setup: these packages are missing and installing them needs root or sudo: ${missing[*]}" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
