#!/usr/bin/env bash
# The ads banner on a private virtual display:
#   banner_gui.sh view <web view test binary>
#   banner_gui.sh app <renderer> <kelvane> <out folder>
#       the real program with a picture in the ads folder: the picture shows in
#       the side panel's banner slot and nowhere else.
set -euo pipefail
mode=$1

source "$(dirname "$0")/../gui_env.sh"
mkdir -p "$KELVANE_HOME/ads"

case "$mode" in
view)
  "$2"
  ;;
app)
  renderer=$2
  exe=$3
  out=$4
  mkdir -p "$out"
  convert -size 64x36 xc:'#ff00ff' "$KELVANE_HOME/ads/banner.png"
  KE_RENDERER="$renderer" start_app "$exe" 2>"$work/stderr"
  wait_for_window
  shot="$out/banner-$renderer.png"
  found=""
  for i in $(seq 60); do
    import -window "$wid" "$shot"
    cp "$shot" "$work/early-$i.png"
    # The bounding box of the magenta pixels.
    box=$(convert "$shot" -fill black +opaque '#ff00ff' -trim -format '%w %h %X %Y' info: 2>/dev/null || true)
    read -r w h x y <<<"$box"
    if [ "${w:-0}" -gt 100 ]; then found=1; break; fi
    sleep 0.25
  done
  [ -n "$found" ] || fail "the banner picture never showed: $(cat "$work/stderr")"
  # The side panel is 236 wide with a margin of 14: the banner is 208 by 117 at x 14.
  [ "$w" -eq 208 ] && [ "$h" -eq 117 ] && [ "$x" = "+14" ] || fail "banner at ${w}x${h}${x}${y}"
  # Before the picture came, the banner's place was never a near-white box.
  for early in "$work"/early-*.png; do
    light=$(convert "$early" -crop "${w}x${h}${x}${y}" +repage -format '%[fx:min(mean.r,min(mean.g,mean.b))]' info:)
    awk -v l="$light" 'BEGIN { exit !(l < 0.85) }' || fail "the banner showed near-white in $(basename "$early")"
  done
  grep -q "ad view unavailable" "$work/stderr" && fail "ad view reported unavailable"
  kill -TERM "$app"
  wait "$app" || fail "exit code $? after closing"
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "ok"
