#!/usr/bin/env bash
# Interface benchmark, run by hand: the built-in KE_PROFILE mode with 100 profiles
# in profiles.json, a default skin from an installed game archive and an animated
# custom cape applied (the wardrobe's preview turns on the Play page all along),
# with each renderer, on a private virtual display; the time from exec to the
# first frame (the start-up trace's "first frame" line is its last write, so the
# trace file's modification time marks it); and the frames a window draws per
# second (KE_FRAME_TRACE) with the processor time it takes: idle on the Profiles
# page, and on the Play page with the preview turning.
#   bench/ui/run.sh [kelvane executable] [runs per renderer]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$root/build-release/src/main/kelvane}
runs=${2:-3}
[ -x "$exe" ] || { echo "no executable at $exe (build it first)" >&2; exit 1; }

# A private display and a work folder, as the GUI tests have them.
source "$root/tests/ui/gui_env.sh"

profiles_json() {
  local loaders=(Vanilla Fabric Forge NeoForge)
  printf '['
  for i in $(seq 0 99); do
    [ "$i" -gt 0 ] && printf ','
    printf '\n  {"id": "%032x", "name": "Profile %d", "mc_version": "26.%d", "loader": "%s", "icon": "⛏"}' \
      "$((i + 1))" "$i" "$((i % 5))" "${loaders[$((i % 4))]}"
  done
  printf '\n]'
}

# The wardrobe's pictures: a 64 × 64 skin in a game archive, the flame cape active.
wardrobe_home() {
  local home=$1 skin="$work/jar/assets/minecraft/textures/entity/player/wide"
  if [ ! -f "$work/26.3.jar" ]; then
    mkdir -p "$skin"
    convert -size 64x64 pattern:checkerboard -auto-level -fill '#7a4a2a' -opaque black -fill '#3a8ad0' -opaque white \
      "PNG32:$skin/steve.png"
    (cd "$work/jar" && zip -qr "$work/26.3.jar" assets)
  fi
  mkdir -p "$home/versions/26.3" "$home/capes"
  cp "$work/26.3.jar" "$home/versions/26.3/"
  cp "$root/assets/capes/flamme.gif" "$home/capes/"
  printf 'flamme.gif' >"$home/capes/active.txt"
}

for renderer in opengl vulkan; do
  echo "== $renderer"
  for run in $(seq "$runs"); do
    home="$work/home-$renderer-$run"
    mkdir -p "$home"
    profiles_json >"$home/profiles.json"
    wardrobe_home "$home"
    start=$(date +%s.%N)
    KELVANE_HOME="$home" KE_RENDERER=$renderer KE_PROFILE="$home/profile.txt" KE_BOOT_TRACE="$home/boot.txt" \
      timeout 600 "$exe" 2>/dev/null
    first=$(awk -F'\t' '$1 == "first frame" { print $2 }' "$home/boot.txt")
    exec_ms=$(awk -v a="$start" -v b="$(stat -c %.9Y "$home/boot.txt")" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
    echo "run $run: first frame ${first} after main, ${exec_ms}ms after exec"
    [ "$run" -eq "$runs" ] && sed 's/^/  /' "$home/profile.txt" && echo
  done
done

# The frames a window draws (KE_FRAME_TRACE) with the ads banner on (the default
# settings), in the 10 seconds after its first second, and the processor time it
# takes meanwhile.
#   count_frames <label> <renderer> <start page> <data folder>
count_frames() {
  local label=$1 renderer=$2 page=$3 home=$4
  local trace="$home/frames.txt"
  KELVANE_HOME="$home" KE_START_PAGE=$page KE_RENDERER=$renderer KE_FRAME_TRACE="$trace" "$exe" 2>/dev/null &
  app=$!
  pids+=("$app")
  wait_for_window
  sleep 1
  local first before used frames
  first=$(head -1 "$trace")
  ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
  before=$(ticks)
  sleep 10
  used=$(($(ticks) - before))
  kill -TERM "$app"
  wait "$app" || true
  frames=$(awk -v s="$first" '$1 > s + 1000 && $1 <= s + 11000 { n++ } END { print n + 0 }' "$trace")
  echo "== $renderer $label: $frames frames in 10 s ($(awk -v n="$frames" 'BEGIN { printf "%.1f", n / 10 }') a second)," \
    "$(awk -v t="$used" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / hz / 10 * 100 }')% of a core"
}

for renderer in opengl vulkan; do
  # Nothing changes on the Profiles page, so nothing should be drawn after the
  # first second.
  mkdir -p "$work/idle-$renderer"
  count_frames "idle Profiles page" "$renderer" profiles "$work/idle-$renderer"
  # The Play page's wardrobe preview turns all along, with an animated cape: its
  # frames come at the animation's pace.
  home="$work/play-$renderer"
  mkdir -p "$home"
  wardrobe_home "$home"
  count_frames "Play page, preview turning" "$renderer" play "$home"
done
