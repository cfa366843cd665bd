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

HOME="$user" XDG_DATA_HOME="$user/share" KE_BOOT_TRACE="$work/boot" KE_RENDERER=opengl KE_START_PAGE=profiles "$exe" 2>/dev/null &
app=$!
pids+=("$app")
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kelvane$' | head -1) || fail "no window"
records="$KELVANE_HOME/profiles.json"
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
# Waits up to 20 seconds for a command to succeed.
wait_for() { for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
imported() { python3 -c "
import json, sys
p = [p for p in json.load(open('$records')) if p['name'] == 'Prism Pack']
sys.exit(0 if p and (p[0]['mc_version'], p[0]['loader'], p[0]['loader_version']) == ('1.20.1', 'Fabric', '0.15.11') else 1)"; }
wait_for grep -q "first frame" "$work/boot" || fail "no first frame"
sleep 0.5

# Profiles -> Import opens the window and scans the fixture home.
click 1115 37
sleep 1
click 595 213
xdotool type --delay 20 "PRISM"
click 404 251 # untick the autofix
sleep 0.5
import -window "$wid" "$out/import.png"
# The filter leaves the Prism group alone at the top of the list.
click 864 319
wait_for imported || fail "imported profile not saved"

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
