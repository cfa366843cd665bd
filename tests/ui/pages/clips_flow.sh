#!/usr/bin/env bash
# The Clips page driven with real input: two clips made by ffmpeg in a profile's
# clips folder; a click on a tile plays the clip (the picture changes), Space
# pauses it (the picture stays), Export writes a file that ffprobe reads, and two
# clicks on Delete remove the clip and its layer file.
#   clips_flow.sh <kelvane> <out folder>
set -euo pipefail
exe=$1
out=$2
source "$(dirname "$0")/../gui_env.sh"
mkdir -p "$out"

id=0123456789abcdef0123456789abcdef
clips="$KELVANE_HOME/instances/$id/clips"
mkdir -p "$clips"
printf '[{"id":"%s","name":"Clip World"}]' "$id" >"$KELVANE_HOME/profiles.json"
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x180:rate=20:duration=6 -f lavfi \
  -i sine=frequency=440:sample_rate=48000:duration=6 -c:v mjpeg -c:a pcm_s16le -ac 2 \
  "$clips/clip_2025-03-15_10-00-00.avi"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x180:rate=20:duration=2 -c:v mjpeg \
  "$clips/clip_2025-03-14_18-05-09.avi"
touch -d '2025-03-15 10:00' "$clips/clip_2025-03-15_10-00-00.avi"
touch -d '2025-03-14 18:05' "$clips/clip_2025-03-14_18-05-09.avi"
printf 'not a layer file' >"$clips/clip_2025-03-15_10-00-00.layers"

SDL_AUDIODRIVER=dummy KE_RENDERER=opengl KE_START_PAGE=clips start_app "$exe" 2>/dev/null
find_window

# The picture area of the player column in the default window.
picture() { import -window "$wid" -crop 300x150+740+200 +repage "$work/$1.png"; }
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = "0" ]; }

changes() { picture a; sleep 0.3; picture b; ! same a b; }
settles() { picture a; sleep 0.3; picture b; same a b; }
tile_shown() { import -window "$wid" "$work/page.png"; [ "$(convert "$work/page.png" -crop 100x50+280+170 -format '%[fx:maxima.r]' info:)" != "0" ]; }

wait_until "no tiles" tile_shown
click_at 323 190
wait_until "the picture does not advance after a click on the tile" changes
import -window "$wid" "$out/clips_playing.png"
xdotool key space
wait_until "Space does not pause" settles

click_at 1023 569
export_file="$clips/clip_2025-03-15_10-00-00_export.avi"
exported() { [ -s "$export_file" ] && ffprobe -v error "$export_file" >/dev/null 2>&1 && [ -z "$(ffprobe -v error "$export_file" 2>&1)" ]; }
wait_until "export did not appear" exported
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$export_file")
[ "$frames" = "120" ] || fail "export has $frames frames, not 120"

delete_button() { import -window "$wid" -crop 90x24+871+519 +repage "$work/$1.png"; }
delete_button before
armed() { delete_button now; ! same before now; }
click_at 916 531
wait_until "the first click on Delete shows no confirmation" armed
[ -e "$clips/clip_2025-03-15_10-00-00.avi" ] || fail "the first click on Delete deleted"
click_at 916 531
gone() { [ ! -e "$clips/clip_2025-03-15_10-00-00.avi" ] && [ ! -e "$clips/clip_2025-03-15_10-00-00.layers" ]; }
wait_until "clip or layer file still there" gone
[ -e "$clips/clip_2025-03-14_18-05-09.avi" ] || fail "the other clip went too"
# The list now has two tiles: the third slot shows the page background.
third_gone() { import -window "$wid" "$work/page.png"; [ "$(convert "$work/page.png" -crop 100x50+540+170 -format '%[fx:maxima.r<0.1]' info:)" = "1" ]; }
wait_until "the list was not refreshed" third_gone
import -window "$wid" "$out/clips_after_delete.png"

kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
