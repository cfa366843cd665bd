#!/usr/bin/env bash
# Interface benchmark, run by hand: the built-in KE_PROFILE mode with 100 profiles
# in profiles.json, a default skin from an installed game archive and an animated
# custom cape applied (the wardrobe's preview turns on the Play page all along),
# with each renderer, on a private virtual display; the time from exec to the
# first frame (the start-up trace's "first frame" line is its last write, so the
# trace file's modification time marks it); and the frames an idle window draws
# (KE_FRAME_TRACE) with the ads banner on, in the 10 seconds after its first
# second, with the processor time it takes meanwhile.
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

# An idle window with the banner on (the default settings): nothing changes, so
# nothing should be drawn after the first second. On the Profiles page: the Play
# page's wardrobe preview keeps turning by design, which is a change.
for renderer in opengl vulkan; do
  home="$work/idle-$renderer"
  mkdir -p "$home"
  trace="$home/frames.txt"
  KELVANE_HOME="$home" KE_START_PAGE=profiles KE_RENDERER=$renderer KE_FRAME_TRACE="$trace" "$exe" 2>/dev/null &
  app=$!
  pids+=("$app")
  wait_for_window
  sleep 1
  first=$(head -1 "$trace")
  ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
  before=$(ticks)
  sleep 10
  used=$(($(ticks) - before))
  kill -TERM "$app"
  wait "$app" || true
  frames=$(awk -v s="$first" '$1 > s + 1000 && $1 <= s + 11000 { n++ } END { print n + 0 }' "$trace")
  echo "== $renderer idle: $frames frames drawn in 10 idle seconds, $(awk -v t="$used" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / hz / 10 * 100 }')% of a core"
done
