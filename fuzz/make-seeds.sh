#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in the folder given (default build-fuzz/seeds):
# small pictures of every format and kind the engine reads, drawn here with ImageMagick, and a
# few settings files. Nothing is downloaded. Usage: fuzz/make-seeds.sh [folder]
set -euo pipefail
out="${1:-build-fuzz/seeds}"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Source pictures: a colour gradient, a grey one, a two-colour one, a tiny one.
convert -size 24x16 gradient:red-blue "$work/colour.png"
convert -size 16x24 gradient:white-black -colorspace Gray "$work/grey.png"
convert -size 32x8 pattern:checkerboard -monochrome "$work/mono.png"
convert -size 1x1 xc:green "$work/tiny.png"

make() { # make FOLDER NAME SOURCE [options...]; $coder, when set, names the output coder
    local folder="$1" name="$2" source="$3"
    shift 3
    mkdir -p "$out/$folder"
    convert "$work/$source" "$@" "${coder:-}$out/$folder/$name"
}

for s in colour grey mono tiny; do
    make decode_jpeg "$s.jpg" "$s.png" -quality 80
    make decode_png "$s.png" "$s.png"
    make decode_gif "$s.gif" "$s.png"
    make decode_bmp "$s.bmp" "$s.png"
    make decode_tiff "$s.tif" "$s.png"
    make decode_pcx "$s.pcx" "$s.png"
    make decode_tga "$s.tga" "$s.png"
done
# Kinds with header fields of their own: resolutions, progressive and EXIF JPEGs, palettes,
# compressed and fax TIFFs, old and new BMP headers, run-length TGAs.
make decode_jpeg progressive.jpg colour.png -interlace Plane -density 300 -units PixelsPerInch
make decode_jpeg fax-density.jpg colour.png -density 200x100 -units PixelsPerCentimeter
make decode_jpeg exif.jpg colour.png -set exif:Orientation 6 -define jpeg:sampling-factor=2x1
# Camera photos: an EXIF preview of the picture (taken for the thumbnail once it matches the
# photo's top rows) and one of another picture (passed over), inserted with exiv2.
make decode_jpeg camera.jpg colour.png -resize 320x240! -quality 85
make decode_jpeg camera-edited.jpg colour.png -resize 320x240! -flip -quality 85
convert "$work/colour.png" -resize 160x120! -quality 85 "$work/camera-thumb.jpg"
for photo in camera camera-edited; do
    cp "$work/camera-thumb.jpg" "$out/decode_jpeg/$photo-thumb.jpg"
    exiv2 -i t "$out/decode_jpeg/$photo.jpg"
    rm "$out/decode_jpeg/$photo-thumb.jpg"
done
make decode_png palette.png colour.png -colors 16 -density 96 -units PixelsPerInch
make decode_png alpha.png colour.png -alpha set -channel A -evaluate set 50% +channel
make decode_gif palette.gif colour.png -colors 4
coder=BMP3: make decode_bmp v3-dpi.bmp colour.png -density 26634x72 -units PixelsPerInch
coder=BMP3: make decode_bmp rle8.bmp colour.png -colors 200 -compress RLE
coder=BMP2: make decode_bmp os2.bmp colour.png
make decode_tiff g4.tif mono.png -compress Group4 -density 204x196 -units PixelsPerInch
make decode_tiff lzw.tif colour.png -compress LZW
make decode_tiff big-endian.tif grey.png -endian MSB -compress None
make decode_pcx palette.pcx colour.png -colors 16
make decode_tga rle.tga colour.png -compress RLE
cp "$out"/decode_tga/colour.tga "$out"/decode_tga/footer.tga
printf 'TRUEVISION-XFILE.\0' >> "$out"/decode_tga/footer.tga
# A BMP header claiming 30,000 x 30,000 pixels with little behind it: refused from the header.
python3 -c 'import struct,sys; sys.stdout.buffer.write(b"BM" + struct.pack("<IHHI", 4150, 0, 0, 54)
    + struct.pack("<IiiHHIIiiII", 40, 30000, 30000, 1, 24, 0, 0, 2835, 2835, 0, 0) + bytes(4096))' \
    > "$out/decode_bmp/huge.bmp"

mkdir -p "$out/pictureheader" "$out/initext"
for folder in "$out"/decode_*; do
    cp "$folder"/* "$out/pictureheader/"
done

printf '[glimmerbook]\ntips=1\nregistered=1\nNewInstall=1\n' > "$out/initext/plain.ini"
printf '; comment\r\n[fonts]\r\nsize=9\r\n\r\n[GlimmerBook]\r\n TIPS =  0 \r\n' > "$out/initext/crlf.ini"
printf '[glimmerbook]\ntips=was not found\n[glimmerbook]\nregistered\n=1\n[' > "$out/initext/odd.ini"
printf '\xef\xbb\xbf[glimmerbook]\ntips=\xc3\xa9t\xc3\xa9\n' > "$out/initext/utf8.ini"

echo "seeds in $out:"
for folder in "$out"/*; do
    echo "  $(basename "$folder"): $(ls "$folder" | wc -l) files"
done
