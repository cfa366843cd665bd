#!/usr/bin/env bash
# The import window driven with real input: other launchers' instances in a
# fixture home (Prism, CurseForge and Lunar Client layouts), a filter typed, the
# autofix unticked, the Prism instance imported; profiles.json and the new game
# folder checked; a screenshot of the window.
#   import_flow.sh <kelvane> <out folder>
set -euo pipefail
exe=$1
out=$2
source "$(dirname "$0")/../gui_env.sh"
mkdir -p "$out"

user="$work/user"
prism="$user/share/PrismLauncher/instances/MyPrism"
mkdir -p "$prism/.minecraft/mods" "$prism/.minecraft/logs" "$prism/.minecraft/saves/w" \
  "$user/curseforge/minecraft/Instances/CF Pack/mods" "$user/.lunarclient/profiles/p/mods/fabric-1.21.4"
echo '{"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.fabricmc.fabric-loader","version":"0.15.11"}]}' \
  >"$prism/mmc-pack.json"
printf 'InstanceType=OneSix\r\nname=Prism Pack\r\n' >"$prism/instance.cfg"
echo fov >"$prism/.minecraft/options.txt"
echo jar >"$prism/.minecraft/mods/a.jar"
echo log >"$prism/.minecraft/logs/latest.log"
echo lvl >"$prism/.minecraft/saves/w/level.dat"
echo '{"gameVersion":"1.20.1","baseModLoader":{"name":"forge-47.2.0"},"name":"CF Pack"}' \
  >"$user/curseforge/minecraft/Instances/CF Pack/minecraftinstance.json"
echo jar >"$user/.lunarclient/profiles/p/mods/fabric-1.21.4/a.jar"
before=$(cd "$user" && find . -type f -exec sha1sum {} + | sort)

HOME="$user" XDG_DATA_HOME="$user/share" KE_RENDERER=opengl KE_START_PAGE=profiles start_app "$exe" 2>/dev/null
wait_for_window
records="$KELVANE_HOME/profiles.json"
imported() { python3 -c "
import json, sys
p = [p for p in json.load(open('$records')) if p['name'] == 'Prism Pack']
sys.exit(0 if p and (p[0]['mc_version'], p[0]['loader'], p[0]['loader_version']) == ('1.20.1', 'Fabric', '0.15.11') else 1)" 2>/dev/null; }
# The colours of a column of the window, one "r g b" (0-255) per line from the top.
column() { import -window "$wid" png:- 2>/dev/null | pixels_of - 1 "$3" "$1" "$2" 2>/dev/null | cut -d' ' -f3-; }
# The accent colour of a primary button.
accent() { awk '$3 > 220 && $1 > 100 && $2 < 130 { found = 1 } END { exit !found }'; }
# The import window's own background lies over the page's.
import_open() { [ "$(column 800 500 1)" = "24 24 32" ]; }
# Once the scan has ended, the filter leaves the Prism group's one row, and nothing below it.
prism_row_alone() { column 864 319 1 | accent && ! column 864 335 265 | accent; }

# Profiles -> Import opens the window and scans the fixture home. A click the
# window takes before it is ready for it is given again.
xdotool mousemove --window "$wid" 1115 37
for _ in $(seq 10); do
  import_open && break
  xdotool click 1
  for _ in $(seq 30); do import_open && break; sleep 0.1; done
done
import_open || fail "the import window did not open"
click_and_wait 595 213
xdotool type --delay 20 "PRISM"
click_and_wait 404 251 # untick the autofix
wait_until "the filter did not leave the Prism row alone" prism_row_alone
import -window "$wid" "$out/import.png"
click_and_wait 864 319
wait_until "imported profile not saved" imported

id=$(python3 -c "import json; print([p['id'] for p in json.load(open('$records')) if p['name'] == 'Prism Pack'][0])")
game="$KELVANE_HOME/instances/$id"
[ "$(cat "$game/options.txt")" = "fov" ] || fail "options not copied"
[ "$(cat "$game/mods/a.jar")" = "jar" ] || fail "mods not copied"
[ -f "$game/saves/w/level.dat" ] || fail "worlds not copied"
[ ! -e "$game/logs" ] || fail "logs copied"
[ ! -e "$game/mmc-pack.json" ] && [ ! -e "$game/instance.cfg" ] || fail "launcher files copied"
[ "$(cd "$user" && find . -type f -exec sha1sum {} + | sort)" = "$before" ] || fail "the other launcher's files changed"
kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
