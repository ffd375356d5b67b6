#!/usr/bin/env bash
# The shrink benchmark: our shrink run (the real window, offscreen) against
# vipsthumbnail and ImageMagick's mogrify on a folder of real photos.
#
#   bash bench/run.sh [photo folder]
#       installs what is missing, builds, fetches the photos (default
#       /work/bench-photos) and prints every figure
#   bash bench/run.sh psnr <output folder>... [-- photo folder]
#       only the quality table for folders written earlier
#
# Environment: BUILD_DIR (default build/), BENCH_OUT (outputs and logs,
# default /tmp/quillmere-bench), WIDTH (1024), SLIDER_PHOTO
# (sunset-24mp.jpg), LIMIT_PHOTO (life.png).
set -euo pipefail

BENCH_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT_DIR="$(dirname "$BENCH_DIR")"
source "$BENCH_DIR/lib.sh"

BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"
OUT="${BENCH_OUT:-/tmp/quillmere-bench}"
WIDTH="${WIDTH:-1024}"
SLIDER_PHOTO="${SLIDER_PHOTO:-sunset-24mp.jpg}"
LIMIT_PHOTO="${LIMIT_PHOTO:-life.png}"
BENCH="$BUILD_DIR/bench/shrink_bench"
TOOL_PACKAGES=(libvips-tools imagemagick time libimage-exiftool-perl libjpeg-turbo-progs)

# ---------------------------------------------------------------- helpers

prepare() {
  EXTRA_PACKAGES="${TOOL_PACKAGES[*]}" BUILD_DIR="$BUILD_DIR" bash "$ROOT_DIR/tools/setup.sh"
  need_tools
  [ -x "$BENCH" ] || die "$BENCH was not built"
}

need_tools() {
  need vipsthumbnail libvips-tools mogrify imagemagick compare imagemagick \
       convert imagemagick identify imagemagick /usr/bin/time time
}

# The pictures the shrink list takes, by name.
photos() {
  find "$PHOTOS" -maxdepth 1 -type f -iregex '.*\.\(png\|jpeg\|jpg\|bmp\|tif\)' | sort
}

# "key: value" from a shrink_bench log.
value() { sed -n "s/^$2: //p" "$1" | head -1; }

# Runs a command under /usr/bin/time; sets WALL (s) and RSS_MB (peak resident
# size of the command and its children). Output goes to $OUT/<name>.log.
measure() {
  local name="$1"; shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$OUT/$name.rss" "$@" >"$OUT/$name.log" 2>"$OUT/$name.err" ||
    { cat "$OUT/$name.err" >&2; die "$name failed (log: $OUT/$name.log)"; }
  end=$(date +%s.%N)
  WALL=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  RSS_MB=$(awk '{ v = $1 } END { printf "%.1f", v / 1024 }' "$OUT/$name.rss")
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# vipsthumbnail writes the format its output name says: one call per
# extension keeps every picture in its own format, as our run does.
vips_all() {
  local out="$1"; shift
  local ext files
  for ext in $(printf '%s\n' "$@" | sed 's/.*\.//' | sort -u); do
    files=()
    for f in "$@"; do [ "${f##*.}" = "$ext" ] && files+=("$f"); done
    vipsthumbnail --size "${WIDTH}x" "${VIPS_ROTATE[@]}" -o "$out/%s.$ext" "${files[@]}"
  done
}
export -f vips_all
export WIDTH

# Whether our run turned the pictures with an orientation tag upright: the
# other tools are asked to do the same, so that all write the same pictures.
orientation_applied() {
  local ours="$1" f o sw sh ow oh
  while read -r f; do
    o=$(identify -ping -format '%[EXIF:Orientation]' "$f" 2>/dev/null || true)
    case "$o" in 5|6|7|8) ;; *) continue ;; esac
    read -r sw sh < <(identify -ping -format '%w %h\n' "$f" | head -1)
    read -r ow oh < <(identify -ping -format '%w %h\n' "$ours/$(basename "$f")" | head -1)
    if [ $((sw > sh)) -ne $((ow > oh)) ]; then echo yes; else echo no; fi
    return
  done < <(photos)
  echo yes
}

# PSNR in dB of one written JPEG against a reference of the same size made
# from the full picture with ImageMagick's Lanczos filter (its default for
# shrinking). The reference is turned upright when the output was.
psnr_of() {
  local src="$1" written="$2" sw sh ow oh orient=() ref
  [ -f "$written" ] || { echo missing; return; }
  read -r sw sh < <(identify -ping -format '%w %h\n' "$src" | head -1)
  read -r ow oh < <(identify -ping -format '%w %h\n' "$written" | head -1)
  [ $((sw > sh)) -ne $((ow > oh)) ] && orient=(-auto-orient)
  # kept between runs: named by the source's size and time and the output's size
  ref="$OUT/ref/$(basename "${src%.*}")-$(stat -c '%s-%Y' "$src")-${ow}x${oh}${orient[*]:+-upright}.png"
  if [ ! -f "$ref" ]; then
    mkdir -p "$OUT/ref"
    convert "$src" "${orient[@]}" -filter Lanczos -resize "${ow}x${oh}!" "$ref"
  fi
  compare -metric PSNR "$written" "$ref" null: 2>&1 | awk '{ print $1 }' || true
}

# One column per output folder (the pictures in it, as "minibilder" or flat),
# one row per JPEG of the photo folder, and the mean.
psnr_table() {
  local dirs=() d f name row
  for d in "$@"; do [ -d "$d/minibilder" ] && dirs+=("$d/minibilder") || dirs+=("$d"); done
  printf '%-30s' "PSNR dB vs Lanczos reference"
  for d in "$@"; do printf ' %14s' "$(basename "$d")"; done
  echo
  declare -A sum=() count=()
  while read -r f; do
    name=$(basename "$f")
    case "${name,,}" in *.jpg|*.jpeg) ;; *) continue ;; esac
    printf '%-30s' "$name"
    for d in "${dirs[@]}"; do
      row=$(psnr_of "$f" "$d/$name")
      printf ' %14s' "$row"
      if [[ "$row" =~ ^[0-9.]+$ ]]; then
        sum[$d]=$(calc '%.6f' "${sum[$d]:-0} + $row")
        count[$d]=$(( ${count[$d]:-0} + 1 ))
      fi
    done
    echo
  done < <(photos)
  printf '%-30s' "mean"
  for d in "${dirs[@]}"; do
    [ "${count[$d]:-0}" -gt 0 ] && printf ' %14s' "$(calc '%.2f' "${sum[$d]} / ${count[$d]}")" || printf ' %14s' -
  done
  echo
}

# ---------------------------------------------------------------- PSNR only

if [ "${1:-}" = psnr ]; then
  shift
  folders=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do folders+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  PHOTOS="${1:-/work/bench-photos}"
  [ ${#folders[@]} -gt 0 ] || die "usage: bash bench/run.sh psnr <output folder>... [-- photo folder]"
  need_tools
  mkdir -p "$OUT"
  psnr_table "${folders[@]}"
  exit 0
fi

# ---------------------------------------------------------------- full run

PHOTOS="${1:-/work/bench-photos}"
prepare
bash "$BENCH_DIR/fetch_photos.sh" "$PHOTOS"
mkdir -p "$OUT"
find "$OUT" -mindepth 1 -maxdepth 1 ! -name ref -exec rm -rf {} +
mapfile -t FILES < <(photos)
N=${#FILES[@]}
[ "$N" -gt 0 ] || die "no pictures in $PHOTOS"

echo
echo "== Machine: $(nproc) cores; $(vips --version); $(identify -version | head -1 | cut -d' ' -f2-4);" \
     "libjpeg-turbo $(dpkg-query -W -f='${Version}' libjpeg62-turbo 2>/dev/null || echo '?')"

# Our run at the width.
measure ours "$BENCH" run "$PHOTOS" "$OUT/ours-$WIDTH" --width "$WIDTH"
OURS_RUN=$(value "$OUT/ours.log" total_s)
OURS_WALL=$WALL
OURS_MB=$(calc '%.1f' "$(value "$OUT/ours.log" peak_rss_kb) / 1024")
echo "== Qt $(value "$OUT/ours.log" qt), photos in $PHOTOS"

if [ "$(orientation_applied "$OUT/ours-$WIDTH/minibilder")" = yes ]; then
  VIPS_ROTATE=(); IM_ORIENT=(-auto-orient); ORIENT_NOTE="orientation tag applied by all"
else
  VIPS_ROTATE=(--no-rotate); IM_ORIENT=(); ORIENT_NOTE="orientation tag ignored by all"
fi
export VIPS_ROTATE_FLAGS="${VIPS_ROTATE[*]}"

# The same pictures, same width and formats, JPEG at quality 75 (Qt's default).
mkdir -p "$OUT/vips-$WIDTH" "$OUT/im-$WIDTH"
measure vips bash -c 'set -euo pipefail; VIPS_ROTATE=($VIPS_ROTATE_FLAGS); vips_all "$@"' _ "$OUT/vips-$WIDTH" "${FILES[@]}"
VIPS_WALL=$WALL VIPS_MB=$RSS_MB
measure im mogrify -path "$OUT/im-$WIDTH" "${IM_ORIENT[@]}" -resize "${WIDTH}x" -quality 75 "${FILES[@]}"
IM_WALL=$WALL IM_MB=$RSS_MB

echo
echo "== Shrink run at width $WIDTH, $N pictures ($ORIENT_NOTE)"
printf '%-28s %9s %12s %9s\n' tool "wall s" "ms/picture" "peak MB"
row() { printf '%-28s %9s %12s %9s\n' "$1" "$2" "$(calc '%.1f' "$2 * 1000 / $N")" "$3"; }
row "ours (Button1Click)" "$OURS_RUN" "$OURS_MB"
row "ours (whole process)" "$OURS_WALL" "$OURS_MB"
row "vipsthumbnail" "$VIPS_WALL" "$VIPS_MB"
row "mogrify" "$IM_WALL" "$IM_MB"
echo "ours/vipsthumbnail: $(calc '%.2f' "$OURS_RUN / $VIPS_WALL") (run), $(calc '%.2f' "$OURS_WALL / $VIPS_WALL") (process)   target <= 0.50"
echo "ours/mogrify:       $(calc '%.2f' "$OURS_RUN / $IM_WALL") (run), $(calc '%.2f' "$OURS_WALL / $IM_WALL") (process)   target <= 0.20"
echo "peak memory ours/vipsthumbnail: $(calc '%.2f' "$OURS_MB / $VIPS_MB")   target < 1"
echo "longest event-loop gap during the run: $(value "$OUT/ours.log" longest_gap_ms) ms   target < 100"
echo "per picture (ours):"
sed -n 's/^picture: /  /p' "$OUT/ours.log"

# With "max 128 kb", against vipsthumbnail without a limit.
measure ours128 "$BENCH" run "$PHOTOS" "$OUT/ours-$WIDTH-max128" --width "$WIDTH" --limit 128
OURS128=$(value "$OUT/ours128.log" total_s)
echo
echo "== \"max 128 kb\" at width $WIDTH, $N pictures"
printf '%-28s %9s %12s %9s\n' tool "wall s" "ms/picture" "peak MB"
row "ours (Button1Click)" "$OURS128" "$(calc '%.1f' "$(value "$OUT/ours128.log" peak_rss_kb) / 1024")"
row "vipsthumbnail (no limit)" "$VIPS_WALL" "$VIPS_MB"
echo "ours max 128 kb/vipsthumbnail: $(calc '%.2f' "$OURS128 / $VIPS_WALL")   target <= 1.00"
echo "longest event-loop gap during the run: $(value "$OUT/ours128.log" longest_gap_ms) ms   target < 100"
sed -n 's/^picture: /  /p' "$OUT/ours128.log"

# One picture that needs every pass.
measure limit "$BENCH" limit "$PHOTOS/$LIMIT_PHOTO" "$OUT/limit"
echo
echo "== \"max 128 kb\" on $LIMIT_PHOTO alone: $(value "$OUT/limit.log" total_s) s," \
     "final width $(value "$OUT/limit.log" final_width), every pass: $(value "$OUT/limit.log" every_pass)"

# Slider moves on the shown 24-megapixel photo.
measure slider "$BENCH" slider "$PHOTOS/$SLIDER_PHOTO" --moves 20 --from 800 --to 1200
echo
echo "== Slider on $SLIDER_PHOTO: first show $(value "$OUT/slider.log" first_show_ms) ms;" \
     "20 moves 800..1200: mean $(value "$OUT/slider.log" move_mean_ms) ms," \
     "median $(value "$OUT/slider.log" move_median_ms) ms," \
     "max $(value "$OUT/slider.log" move_max_ms) ms   target < 50"

# Pictures of a few bytes that are drawn huge, made here: 1 x 60 strips
# (1024 x 61440 at width 1024) and 160 x 600 banners, with "max 256kb".
"$BENCH" make strip "$OUT/strips" 3 >/dev/null
"$BENCH" make banner "$OUT/banners" 20 >/dev/null
mkdir -p "$OUT/banner"
cp "$OUT/banners/banner-01.png" "$OUT/banner/"
echo
echo "== Small pictures drawn huge, \"max 256kb\" at width 1024"
printf '%-36s %9s %9s %15s   %s\n' case "wall s" "peak MB" "longest gap ms" target
small() {
  local name="$1" folder="$2" label="$3" target="$4"
  measure "$name" "$BENCH" run "$folder" "$OUT/$name-out" --width 1024 --limit 256
  printf '%-36s %9s %9s %15s   %s\n' "$label" "$(value "$OUT/$name.log" total_s)" \
    "$(calc '%.1f' "$(value "$OUT/$name.log" peak_rss_kb) / 1024")" "$(value "$OUT/$name.log" longest_gap_ms)" "$target"
}
small strips "$OUT/strips" "3 strips 1x60 PNG ($(stat -c %s "$OUT/strips/strip-01.png") bytes each)" "peak < 1200 MB"
small banners "$OUT/banners" "20 banners 160x600 PNG" "peak < 600 MB"
small banner "$OUT/banner" "1 banner 160x600 PNG" "gap < 100 ms"

# A drop of a 16000 x 16000 PNG: decoded off the window, which stays live.
"$BENCH" make huge "$OUT/huge" 1 >/dev/null
measure drop "$BENCH" drop "$OUT/huge/huge-01.png"
echo
echo "== Drop of a 16000 x 16000 PNG: shown after $(value "$OUT/drop.log" shown_ms) ms," \
     "held at $(value "$OUT/drop.log" held), longest gap $(value "$OUT/drop.log" longest_gap_ms) ms   target < 300;" \
     "peak $(calc '%.1f' "$(value "$OUT/drop.log" peak_rss_kb) / 1024") MB"

# A slider drag over a strip drawn huge: each move comes before the last
# preview is drawn, and none piles up.
measure drag "$BENCH" drag "$OUT/strips/strip-01.png" --moves 15 --from 900 --to 1024
ONE_MB=$(calc '%.1f' "$(value "$OUT/drag.log" one_preview_peak_kb) / 1024")
DRAG_MB=$(calc '%.1f' "$(value "$OUT/drag.log" peak_rss_kb) / 1024")
echo
echo "== Slider drag of 15 moves on strip-01.png: peak $DRAG_MB MB after one preview's $ONE_MB MB" \
     "(target <= $(calc '%.1f' "1.25 * $ONE_MB + 100") MB), longest gap $(value "$OUT/drag.log" longest_gap_ms) ms"

# Quality: full decode plus the window's smooth scale is the yardstick.
measure fullscale "$BENCH" fullscale "$PHOTOS" "$OUT/fullscale-$WIDTH" --width "$WIDTH"
echo
echo "== Quality at width $WIDTH (fullscale = full decode + smooth scale; ours within 0.5 dB of it)"
psnr_table "$OUT/ours-$WIDTH" "$OUT/fullscale-$WIDTH" "$OUT/vips-$WIDTH" "$OUT/im-$WIDTH"
echo
echo "Outputs and logs: $OUT"
