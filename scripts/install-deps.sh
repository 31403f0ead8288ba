#!/usr/bin/env bash
# Installs the Debian packages Glimmerbook needs to build, test and benchmark.
# Safe to run again: packages already present are not touched.
set -euo pipefail

packages=(
    g++ make cmake pkg-config time
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-image-formats-plugins
    libvips-dev libexiv2-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
    fonts-dejavu-core
    libturbojpeg0-dev libjpeg62-turbo-dev libqt6sql6-psql
    adwaita-icon-theme
    python3 python3-pyftpdlib python3-openssl python3-websocket
    postgresql
    chromium poppler-utils imagemagick
    desktop-file-utils appstream
    clang-14 libfuzzer-14-dev
    sqlite3 libvips-tools libjpeg-turbo-progs exiv2
    e2fsprogs mount util-linux libblkid-dev libxxhash-dev
    libraw-dev libheif-examples dpkg-dev
    ccache
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
