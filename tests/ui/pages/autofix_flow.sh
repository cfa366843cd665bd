#!/usr/bin/env bash
# The autofix from the Profiles page with real input, against the fake catalogue in
# its own process: a Fabric profile with an outdated mod, two copies of one mod and
# an unknown jar. After "Fix mods" the outdated and the older copy are in
# mods_backup, the new version is in mods, the unknown jar is untouched; the report
# window shows and closes with its close button.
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

"$runner" "$work/routing" "$game/mods" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/routing" ] && break; sleep 0.05; done
[ -s "$work/routing" ] || fail "the fake catalogue did not start"
export KE_TEST_CONNECT_TO="$(sed -n 1p "$work/routing")" KE_TEST_CA_FILE="$(sed -n 2p "$work/routing")"

KE_RENDERER=opengl KE_START_PAGE=profiles "$exe" 2>/dev/null &
app=$!
pids+=("$app")
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kelvane$' | head -1) || fail "no window"

# The colour of one pixel of the window.
pixel() { import -window "$wid" "$work/shot.png" && convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info:; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
# Clicks until the condition holds.
click_until() {
  local x=$1 y=$2
  shift 2
  for _ in 1 2 3; do
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    wait_for 5 "$@" && return 0
  done
  return 1
}
title_changed() { [ "$(pixel 590 185)" != "$page_colour" ]; }
title_back() { [ "$(pixel 590 185)" = "$page_colour" ]; }
editor_open() { [ "$(pixel 700 334)" != "$editor_colour" ]; }
fixed() { [ -f "$game/mods_backup/outdated-1.0.jar" ] && [ -f "$game/mods_backup/twin-1.0.jar" ]; }

# Open the profile's editor from its card.
wait_for 10 test -n "$(pixel 360 156)" || fail "no frame"
editor_colour=$(pixel 700 334)
click_until 360 156 editor_open || fail "the editor did not open"
page_colour=$(pixel 590 185)

# Fix mods: files move, then the report window opens.
click_until 975 671 fixed || fail "mods were not fixed"
wait_for 10 title_changed || fail "no report window"
[ -f "$game/mods/outdated-2.0.jar" ] || fail "the working version was not installed"
[ -f "$game/mods/twin-1.1.jar" ] || fail "the newer copy did not stay"
[ -f "$game/mods/homemade.jar" ] || fail "the unknown jar was touched"
[ ! -e "$game/mods/outdated-1.0.jar" ] && [ ! -e "$game/mods/twin-1.0.jar" ] || fail "old files stayed in mods"
import -window "$wid" "$out/autofix_report.png"

# The close button in the title bar.
click_until 847 185 title_back || fail "the report window did not close"
kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
