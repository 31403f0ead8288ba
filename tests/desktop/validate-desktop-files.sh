#!/usr/bin/env bash
# Installs the desktop files of the build in BUILD into a temporary prefix and checks them as a
# desktop would: the entry with desktop-file-validate, the metainfo with appstreamcli (no
# network), the icon where the entry's Icon key says, and that entry and metainfo agree.
# Usage: validate-desktop-files.sh BUILD APP_ID
set -euo pipefail
build="$1"
id="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" --component desktop > /dev/null
share="$prefix/share"
entry="$share/applications/$id.desktop"
metainfo="$share/metainfo/$id.metainfo.xml"
icon="$share/icons/hicolor/scalable/apps/$id.svg"
for f in "$entry" "$metainfo" "$icon"; do
    [ -f "$f" ] || { echo "not installed: ${f#$prefix/}"; exit 1; }
done

desktop-file-validate "$entry"
appstreamcli validate --no-net "$metainfo"

# The entry names the program and its icon as installed; the metainfo launches this entry.
grep -qx 'Name=Glimmerbook' "$entry" || { echo "entry: Name is not Glimmerbook"; exit 1; }
grep -qx "Icon=$id" "$entry" || { echo "entry: Icon is not $id"; exit 1; }
grep -qx 'Exec=glimmerbook %F' "$entry" || { echo "entry: Exec is not glimmerbook %F"; exit 1; }
# The picture types the program opens: the classic ones and the modern ones, each known to the
# system's type database when it is installed.
for type in image/jpeg image/tiff image/bmp image/x-tga image/gif image/png image/webp \
    image/heic image/heif image/avif image/x-adobe-dng image/x-canon-cr2 image/x-nikon-nef; do
    grep -q "^MimeType=.*$type;" "$entry" || { echo "entry: MimeType lacks $type"; exit 1; }
done
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || { echo "metainfo: does not launch $id.desktop"; exit 1; }
grep -q '<svg' "$icon" || { echo "icon: not an SVG picture"; exit 1; }
echo "desktop files valid"
