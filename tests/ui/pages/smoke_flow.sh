#!/usr/bin/env bash
# The Profiles page driven with real input: create a profile, rename it, give it
# its own memory, delete it, with profiles.json checked after each step; then
# screenshots of the Play, Profiles and Settings pages.
#   smoke_flow.sh <kelvane> <out folder>
set -euo pipefail
exe=$1
out=$2
source "$(dirname "$0")/../gui_env.sh"
mkdir -p "$out"

KE_RENDERER=opengl KE_START_PAGE=profiles start_app "$exe" 2>/dev/null
wait_for_window
records="$KELVANE_HOME/profiles.json"
click() { click_and_wait "$1" "$2"; }
# Empties the field and types the text; the keys go one at a time, as a person types.
retype() {
  click "$1" "$2"
  xdotool key End
  xdotool key --repeat 40 --delay 10 BackSpace
  xdotool type --delay 20 "$3"
}
# A field of the profile of that name ("missing" without such a profile).
profile_field() {
  jq -r --arg name "$1" --arg field "$2" \
    'map(select(.name == $name)) | if . == [] then "missing" else .[0][$field] end' "$records" 2>/dev/null
}
field_is() { [ "$(profile_field "$1" "$2")" = "$3" ]; }
profile_count_is() { [ "$(jq length "$records" 2>/dev/null)" = "$1" ]; }

# Hovering a tile shows its delete button without moving the tiles after it. The
# window follows the pointer once it has the focus: a click on an empty spot first.
click_at 1000 250
tile2() { import -window "$wid" -crop 196x186+470+90 +repage -depth 8 "rgb:$1"; }
tile2 "$work/tile2-before.rgb"
window_pixels "$work/before-hover.rgb"
# A jump of the pointer alone may go unseen; a small move after it is seen.
xdotool mousemove --window "$wid" 360 150 mousemove_relative 2 2
wait_until "hovering the first tile changed nothing" window_differs_from "$work/before-hover.rgb"
tile2 "$work/tile2-hover.rgb"
cmp -s "$work/tile2-before.rgb" "$work/tile2-hover.rgb" || fail "the second tile moved while the first was hovered"

# New profile window, then Create with its default name; the editor opens on the
# new profile. The name is typed in the editor, which saves every change, so the
# flow can wait for the typed name in the record.
click 884 37
click 355 490
wait_until "created profile not saved" field_is "New profile" mc_version 26.3

# "Add content" is disabled on the Mods tab of a Vanilla profile and enabled on the
# Shaders tab: disabled, it looks darker, not lighter.
button_light() {
  import -window "$wid" -crop 96x22+1056+598 +repage -colorspace gray -format '%[fx:mean]' info:
}
disabled_light=$(button_light)
click_and_wait 353 611
enabled_light=$(button_light)
awk -v d="$disabled_light" -v e="$enabled_light" 'BEGIN { exit !(d < e - 0.03) }' ||
  fail "a disabled button is not darker than the enabled one ($disabled_light, $enabled_light)"
click_and_wait 292 611

retype 700 334 Renamed
wait_until "rename not saved" field_is Renamed loader Vanilla
field_is "New profile" loader missing || fail "old name still stored"

click 542 494
wait_until "memory override not saved" field_is Renamed ram_override_mb 4096
import -window "$wid" "$out/profiles.png"

# Delete from the editor, confirm in the window.
click 674 583
click 430 410
wait_until "deleted profile still stored" field_is Renamed loader missing
profile_count_is 2 || fail "other profiles changed"

click 120 443
import -window "$wid" "$out/settings.png"
click 120 131
import -window "$wid" "$out/play.png"
kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
