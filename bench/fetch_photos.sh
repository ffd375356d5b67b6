#!/usr/bin/env bash
# Builds the folder of real photos that the shrink benchmark works on, from
# Debian's wallpaper packages (photos of 2 to 20 megapixels). Made here:
# progressive copies, a 24-megapixel JPEG (a real photo upscaled, none that
# large is packaged), a portrait whose pixels lie on their side with the EXIF
# orientation tag that turns it upright, and PNG, TIFF and BMP files
# converted from real photos.
#
# Usage: bash bench/fetch_photos.sh [folder]   (default /work/bench-photos)
# Does nothing when the folder is complete already. The photos stay out of
# the repository.
set -euo pipefail

BENCH_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$BENCH_DIR/lib.sh"

DEST="${1:-/work/bench-photos}"
STAMP="$DEST/.complete-v1"
PACKAGES=(mate-backgrounds lomiri-wallpapers-16.04 lomiri-wallpapers-20.04)
NAMES=(
  kleiber.jpg kleiber-progressive.jpg
  sunset-24mp.jpg sunset-24mp-progressive.jpg
  seeding.jpg dragonfly.jpg free.jpg twowings.jpg raindrops.jpg
  portrait-exif.jpg
  life.png picos.tif wood.bmp
)

print_table() {
  printf '%-30s %-24s %11s %11s %6s\n' name format bytes pixels MP
  local name f info
  for name in "${NAMES[@]}"; do
    f="$DEST/$name"
    # identify reads only the header: format, interlace, size, orientation tag
    info=$(identify -ping -format '%m %[interlace] %w %h %[EXIF:Orientation]\n' "$f" 2>/dev/null | head -1)
    read -r fmt interlace w h orient <<<"$info"
    local kind="$fmt"
    if [ "$fmt" = JPEG ]; then
      [ "$interlace" = None ] && kind="JPEG baseline" || kind="JPEG progressive"
    fi
    [ -n "${orient:-}" ] && [ "$orient" != 1 ] && kind="$kind, orient. $orient"
    printf '%-30s %-24s %11s %11s %6.1f\n' "$name" "$kind" "$(stat -c %s "$f")" "${w}x${h}" \
      "$(awk -v w="$w" -v h="$h" 'BEGIN { print w * h / 1e6 }')"
  done
}

complete() {
  [ -f "$STAMP" ] || return 1
  local name
  for name in "${NAMES[@]}"; do [ -s "$DEST/$name" ] || return 1; done
}

need identify imagemagick convert imagemagick jpegtran libjpeg-turbo-progs \
     exiftool libimage-exiftool-perl apt-get apt dpkg dpkg

if complete; then
  echo "Photo folder $DEST is complete."
  print_table
  exit 0
fi

WORK="$(mktemp -d)"
chmod 755 "$WORK"  # apt-get download hands the files to its own user
trap 'rm -rf "$WORK"' EXIT

echo "Downloading ${PACKAGES[*]} ..."
if ! (cd "$WORK" && apt-get download "${PACKAGES[@]}" >/dev/null); then
  # a fresh machine may not know the packages yet
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  (cd "$WORK" && apt-get download "${PACKAGES[@]}" >/dev/null)
fi
for deb in "$WORK"/*.deb; do dpkg -x "$deb" "$WORK/x"; done

# One packaged file by the start of its name; fails loudly when it is gone.
pick() {
  local matches=("$WORK"/x/usr/share/backgrounds/$1)
  [ -f "${matches[0]}" ] || die "no $1 in ${PACKAGES[*]}"
  echo "${matches[0]}"
}

mkdir -p "$DEST"
rm -f "$STAMP"
T="$WORK/out"
mkdir -p "$T"

# Real photos as shipped: baseline and progressive JPEGs.
cp "$(pick 'Kleiber_by_*.jpg')" "$T/kleiber.jpg"             # 20.4 MP, baseline
cp "$(pick 'seeding_by_*.jpg')" "$T/seeding.jpg"             # 15.9 MP, progressive
cp "$(pick 'Dragonfly_by_*.jpg')" "$T/dragonfly.jpg"         # 13.4 MP, progressive
cp "$(pick 'free_by_*.jpg')" "$T/free.jpg"                   # 6.2 MP, baseline
cp "$(pick 'mate/nature/TwoWings.jpg')" "$T/twowings.jpg"    # 4.1 MP, baseline
cp "$(pick 'mate/nature/RainDrops.jpg')" "$T/raindrops.jpg"  # 2.3 MP, baseline

# 24 megapixels as a camera writes them: the 12-megapixel 3:2 sunset photo
# upscaled to 6000x4000, baseline, 4:2:2 chroma.
convert "$(pick 'sunset_by_*.jpg')" -resize '6000x4000!' -sampling-factor 2x1 -quality 92 \
  "$T/sunset-24mp.jpg"

# Progressive copies with the same pixels (lossless transcoding).
jpegtran -progressive -copy all -outfile "$T/kleiber-progressive.jpg" "$T/kleiber.jpg"
jpegtran -progressive -copy all -outfile "$T/sunset-24mp-progressive.jpg" "$T/sunset-24mp.jpg"

# A portrait as a camera held upright stores it: pixels turned a quarter to
# the left (lossless, the partial edge blocks trimmed), tag 6 turns it back.
jpegtran -rotate 270 -trim -copy none -outfile "$T/portrait-exif.jpg" "$(pick 'friends_by_*.jpg')"
exiftool -q -overwrite_original -n -Orientation=6 "$T/portrait-exif.jpg"

# The other formats, converted from real photos.
convert "$(pick 'life_by_*.jpg')" -strip "$T/life.png"                     # 6.3 MP
convert "$(pick 'picosdeeuropa_by_*.jpg')" -strip -compress none "$T/picos.tif"  # 8.0 MP
convert "$(pick 'mate/nature/Wood.jpg')" -strip "BMP3:$T/wood.bmp"         # 4.9 MP, 24 bit

for name in "${NAMES[@]}"; do mv "$T/$name" "$DEST/$name"; done
touch "$STAMP"
echo "Photo folder $DEST is ready."
print_table
