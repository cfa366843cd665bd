#!/usr/bin/env bash
# The wardrobe driven with real input: the default skin from an installed game
# drawn with nearest sampling (only pure texel colours on screen), a built-in cape
# applied and copied into a companion profile, a skin added through the desktop's
# file dialog, then deleted by its badge and the confirmation.
#   wardrobe_flow.sh <kelvane> <renderer> <out folder>
set -euo pipefail
exe=$1
renderer=$2
out=$3
source "$(dirname "$0")/../gui_env.sh"
# A failure leaves a picture of the whole screen.
trap 'rc=$?; [ $rc -eq 0 ] || import -window root "$out/wardrobe-failed-$renderer.png" 2>/dev/null; cleanup' EXIT
mkdir -p "$out"

# Waits for a condition written as shell text.
wait_for() { wait_until "timed out: $2" eval "$1"; }
# Clicks until the condition holds (a click that lands while the interface is
# still laying out a new tab is lost), waiting up to 3 seconds after each.
click_until() {
  for _ in 1 2 3 4 5; do
    click_at "$1" "$2"
    for _ in $(seq 30); do
      if eval "$3"; then return 0; fi
      sleep 0.1
    done
  done
  fail "timed out: $4"
}

# A checker skin of magenta and green texels in the only installed game archive.
skin_dir="$work/jar/assets/minecraft/textures/entity/player/wide"
mkdir -p "$skin_dir" "$KELVANE_HOME/versions/26.3"
convert -size 64x64 pattern:checkerboard -auto-level -fill '#ff00ff' -opaque black -fill '#00ff00' -opaque white \
  "PNG32:$skin_dir/steve.png"
(cd "$work/jar" && zip -qr "$KELVANE_HOME/versions/26.3/26.3.jar" assets)
convert -size 64x64 pattern:checkerboard -auto-level -fill '#ffff00' -opaque black -fill '#00ffff' -opaque white \
  "PNG32:$work/Added Skin.png"
cat >"$KELVANE_HOME/profiles.json" <<'JSON'
[{"id":"comp1","name":"Companion","mc_version":"26.3","loader":"Vanilla","loader_version":"","installed_version_id":null,"modpack":null,"ram_override_mb":null,"icon":"⛏","image":null,"tamsor":true,"client_mods":false}]
JSON

KE_RENDERER=$renderer start_app "$exe" 2>/dev/null
wait_for_window
xdotool windowsize "$wid" 1180 860
# The colour at a window position as "r g b".
pixel() { import -window "$wid" -crop "1x1+$1+$2" -depth 8 rgb:- | od -An -tu1 | xargs; }
# The accent colour marks the open tab.
accent="124 92 255"
# Counts, within the preview, pixels of the skin's colours (shaded) and pixels
# that mix them (what linear sampling would make at texel borders).
preview_pixels() {
  import -window "$wid" "$out/wardrobe-$renderer.png"
  convert "$out/wardrobe-$renderer.png" -crop 300x300+810+90 +repage -depth 8 rgb:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
skin = mixed = 0
for i in range(0, len(data), 3):
    r, g, b = data[i], data[i + 1], data[i + 2]
    magenta = r > 60 and b > 60 and g < 8 and abs(r - b) < 3
    green = g > 60 and r < 8 and b < 8
    skin += magenta or green
    # A blend of the two has red and green with red equal to blue; the halo
    # behind the figure is blue above red.
    mixed += r > 30 and g > 30 and abs(r - b) <= 6
print(skin, mixed)'
}
wait_for '[ "$(preview_pixels | cut -d" " -f1)" -gt 2000 ]' "the default skin in the preview"
read -r skin mixed < <(preview_pixels)
[ "$mixed" -eq 0 ] || fail "$mixed mixed pixels in the preview: the skin is not sampled nearest"

# Capes tab, the first built-in (diamant), Apply.
click_until 1100 55 '[ "$(pixel 1100 48)" = "$accent" ]' "Capes tab open"
wait_for '[ "$(pixel 1032 48)" != "$accent" ] && [ -f "$KELVANE_HOME/capes/builtin.txt" ]' "built-in capes installed"
# The diamant tile's picture: cyan once its texture is up.
wait_for '[ "$(pixel 833 700 | cut -d" " -f3)" -gt 150 ]' "built-in cape tiles"
# A chosen tile has an outline in the accent colour.
click_until 833 700 '[ "$(pixel 799 700)" = "$accent" ]' "diamant chosen"
click_until 826 460 '[ "$(cat "$KELVANE_HOME/capes/active.txt" 2>/dev/null)" = "diamant.gif" ]' "active.txt names the cape"
wait_for 'cmp -s "$KELVANE_HOME/capes/diamant.gif" "$KELVANE_HOME/instances/comp1/kelvane/cape.gif"' "cape deployed"

# Skins tab, the add tile, the desktop's dialog: type the path.
click_until 1032 55 '[ "$(pixel 1032 48)" = "$accent" ]' "Skins tab open"
click_at 832 575
# The dialog: the launcher's one large window besides the main one (the ads
# banner's web view is small).
file_dialog() {
  for w in $(xdotool search --onlyvisible --name '^kelvane$' 2>/dev/null); do
    # The search ignores case: the main window "Kelvane" matches too.
    [ "$w" != "$wid" ] || continue
    width=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    if [ "${width:-0}" -gt 500 ]; then echo "$w"; return 0; fi
  done
  return 1
}
dialog=""
wait_for 'dialog=$(file_dialog)' "file dialog"
# The dialog takes keys once it has drawn itself and has the focus: type the path
# until it is taken.
for _ in 1 2 3 4 5; do
  xdotool windowfocus "$dialog" 2>/dev/null || true
  xdotool key ctrl+l
  xdotool type --delay 10 "$work/Added Skin.png"
  xdotool key Return
  for _ in $(seq 20); do [ -f "$KELVANE_HOME/skins/Added Skin.png" ] && break; sleep 0.1; done
  [ -f "$KELVANE_HOME/skins/Added Skin.png" ] && break
done
wait_for 'cmp -s "$work/Added Skin.png" "$KELVANE_HOME/skins/Added Skin.png"' "skin stored"
wait_for 'grep -q "\"Added Skin.png\": false" "$KELVANE_HOME/skins/library.json"' "skin recorded as classic"

# The new tile sits first in the grid: hover it, click its badge, confirm.
xdotool mousemove --window "$wid" 830 580
wait_for '[ "$(pixel 857 536)" != "$(pixel 857 600)" ]' "delete badge shown"
click_at 857 544
wait_for 'import -window "$wid" "$out/wardrobe-confirm-$renderer.png"; convert "$out/wardrobe-confirm-$renderer.png" -fill black +opaque "rgb(200,60,60)" -format "%[fx:mean>0]" info: | grep -q 1' "delete confirmation"
# The red Delete button (200, 60, 60): the centre of its bounding box.
read -r x y < <(convert "$out/wardrobe-confirm-$renderer.png" -fill black +opaque "rgb(200,60,60)" -trim \
  -format "%w %h %X %Y" info: | awk '{ print $3 + int($1 / 2), $4 + int($2 / 2) }')
click_at "$x" "$y"
wait_for '[ ! -e "$KELVANE_HOME/skins/Added Skin.png" ]' "skin file deleted"
wait_for '! grep -q "Added Skin.png" "$KELVANE_HOME/skins/library.json"' "skin left library.json"

kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
