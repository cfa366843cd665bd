#!/usr/bin/env bash
# The autofix from the Profiles page with real input, against the fake catalogue in
# its own process: a Fabric profile with an outdated mod, two copies of one mod and
# an unknown jar. While the new version's download is held, the status box shows
# the look-up's progress bar as far from its right edge as from its left. After
# "Fix mods" the outdated and the older copy are in mods_backup, the new version is
# in mods, the unknown jar is untouched; the report window shows and closes with its
# close button.
#   autofix_flow.sh <kelvane> <fake_catalogue_runner> <out folder>
set -euo pipefail
exe=$1
runner=$2
out=$3
source "$(dirname "$0")/../gui_env.sh"
mkdir -p "$out"

id=0123456789abcdef0123456789abcdef
game="$KELVANE_HOME/instances/$id"
cat >"$KELVANE_HOME/profiles.json" <<JSON
[{"id":"$id","name":"Fabric fix","mc_version":"1.20.1","loader":"Fabric","loader_version":"","icon":"⛏","tamsor":false,"client_mods":false}]
JSON

hold="$work/hold"
touch "$hold"
# A failing check lets the held download go, so the fake ends at once.
trap 'rm -f "$hold"; cleanup' EXIT
"$runner" "$work/routing" "$game/mods" "$hold" &
pids+=($!)
wait_until "the fake catalogue did not start" test -s "$work/routing"
export KE_TEST_CONNECT_TO="$(sed -n 1p "$work/routing")" KE_TEST_CA_FILE="$(sed -n 2p "$work/routing")"

KE_RENDERER=opengl KE_START_PAGE=profiles start_app "$exe" 2>/dev/null
wait_for_window

# The colour of one pixel of the window.
pixel() { import -window "$wid" "$work/shot.png" && convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info:; }
report_shown() { [ "$(pixel 590 185)" != "$page_colour" ]; }
report_gone() { [ "$(pixel 590 185)" = "$page_colour" ]; }
fixed() { [ -f "$game/mods_backup/outdated-1.0.jar" ] && [ -f "$game/mods_backup/twin-1.0.jar" ]; }
# The row through the middle of the status box's progress bar (y 696): the bar's
# margins to the box's inner edges, "left right", once it shows. The box is the
# default theme's panel (24, 24, 32); the bar is every other colour inside it, its
# filled part the accent (124, 92, 255), however far the look-ups got.
bar_margins() {
  import -window "$wid" png:- | pixels_of - 480 1 700 696 | awk '
    { x[NR] = $1; panel[NR] = $3 == 24 && $4 == 24 && $5 == 32; filled += $3 == 124 && $4 == 92 && $5 == 255 }
    END {
      for (first = 1; first <= NR && !panel[first]; first++) {}
      for (last = NR; last >= 1 && !panel[last]; last--) {}
      for (left = first; left <= last && panel[left]; left++) {}
      for (right = last; right >= first && panel[right]; right--) {}
      if (filled && left < right) print x[left] - x[first], x[last] - x[right]
    }'
}
bar_shown() { margins=$(bar_margins) && [ -n "$margins" ]; }

# Open the profile's editor from its card, then Fix mods: while the working
# version's download is held, the look-ups' progress bar stands as far from the
# status box's right edge as from its left; then files move and the report window
# opens over the page.
click_and_wait 360 156
page_colour=$(pixel 590 185)
click_and_wait 975 670
wait_until "the autofix did not ask for the working version" test -e "$hold.asked"
wait_until "no progress bar while the download was held" bar_shown
read -r left right <<<"$margins"
[ $((left - right)) -le 1 ] && [ $((right - left)) -le 1 ] ||
  fail "the progress bar is $left from the status box's left edge but $right from its right edge"
rm "$hold"
wait_until "mods were not fixed" fixed
wait_until "no report window" report_shown
[ -f "$game/mods/outdated-2.0.jar" ] || fail "the working version was not installed"
[ -f "$game/mods/twin-1.1.jar" ] || fail "the newer copy did not stay"
[ -f "$game/mods/homemade.jar" ] || fail "the unknown jar was touched"
[ ! -e "$game/mods/outdated-1.0.jar" ] && [ ! -e "$game/mods/twin-1.0.jar" ] || fail "old files stayed in mods"
import -window "$wid" "$out/autofix_report.png"

# The close button in the title bar.
click_and_wait 847 185
wait_until "the report window did not close" report_gone
kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
