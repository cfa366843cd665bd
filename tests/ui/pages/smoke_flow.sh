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

KE_RENDERER=opengl KE_START_PAGE=profiles "$exe" 2>/dev/null &
app=$!
pids+=("$app")
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kelvane$' | head -1) || fail "no window"
records="$KELVANE_HOME/profiles.json"
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.5; }
retype() { click "$1" "$2"; xdotool key End; xdotool key --repeat 40 --delay 10 BackSpace; xdotool type --delay 20 "$3"; sleep 0.5; }
profile_field() { python3 -c "import json,sys; p=[p for p in json.load(open('$records')) if p['name']==sys.argv[1]]; print(p[0].get(sys.argv[2]) if p else 'missing')" "$@"; }
sleep 1.5

# New profile window: name, then Create; the editor opens on the new profile.
click 884 37
retype 560 305 Smoke
click 355 490
[ "$(profile_field Smoke mc_version)" = "26.3" ] || fail "created profile not saved"

retype 700 334 Renamed
[ "$(profile_field Renamed loader)" = "Vanilla" ] || fail "rename not saved"
[ "$(profile_field Smoke loader)" = "missing" ] || fail "old name still stored"

click 542 494
[ "$(profile_field Renamed ram_override_mb)" = "4096" ] || fail "memory override not saved"
import -window "$wid" "$out/profiles.png"

# Delete from the editor, confirm in the window.
click 674 583
click 430 410
[ "$(profile_field Renamed loader)" = "missing" ] || fail "deleted profile still stored"
[ "$(python3 -c "import json; print(len(json.load(open('$records'))))" )" = "2" ] || fail "other profiles changed"

click 120 443
import -window "$wid" "$out/settings.png"
click 120 131
import -window "$wid" "$out/play.png"
kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
