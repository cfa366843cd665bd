#!/usr/bin/env bash
# The Mods page driven with real input against the stocked fake catalogue: search
# with Enter, kind, catalogue and category filters, a project's description,
# versions and gallery, a mod installed into a profile from a card's menu and a
# modpack installed as a new profile; screenshots of each view. The filter column's
# margins, corners and outlines are checked by pixels.
#   mods_flow.sh <kelvane> <fake_catalogue_server> <renderer> <out folder>
set -euo pipefail
exe=$1
server=$2
renderer=$3
out=$4
source "$(dirname "$0")/../gui_env.sh"
mkdir -p "$out"

target=0123456789abcdef0123456789abcdef
printf '[{"id":"%s","name":"Fabric Flow","mc_version":"1.20.1","loader":"Fabric","icon":"F"}]' "$target" \
  >"$KELVANE_HOME/profiles.json"

mkfifo "$work/hold"
"$server" <"$work/hold" >"$work/routing" 2>"$work/requests" &
pids+=($!)
exec 4>"$work/hold"
for _ in $(seq 200); do [ "$(wc -l <"$work/routing")" -ge 2 ] && break; sleep 0.05; done
export $(cat "$work/routing")

# Waits (bounded) for a request line matching the pattern after line $seen.
seen=0
wait_request() {
  for _ in $(seq "${tries:-300}"); do
    local at
    at=$(tail -n +"$((seen + 1))" "$work/requests" | grep -nE "$1" | head -1 | cut -d: -f1 || true)
    if [ -n "$at" ]; then
      seen=$((seen + at))
      return 0
    fi
    sleep 0.05
  done
  cat "$work/requests" >&2
  fail "no request matching $1"
}

KE_RENDERER=$renderer KE_START_PAGE=mods start_app "$exe" 2>"$work/app.err"
find_window
# Press and release in different frames, as a hand does.
click() {
  xdotool mousemove --window "$wid" "$1" "$2" mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.3
}
# The toolkit sees a key only when its press and release fall into different frames.
press() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; sleep 0.1; }
shot() { sleep 0.5; import -window "$wid" "$out/mods-$1-$renderer.png"; }

wait_request 'GET api.modrinth.com/v2/search'
wait_request 'GET cdn.modrinth.com/data/.*/icon.png'
shot results

# The filter column (x 262 to 491) keeps its inner margin on the right: the target
# drop-down ends 14 before the edge and the top right corner is rounded; its loader
# radio buttons are outlined (brighter than the panel around them).
px() { convert "$out/mods-results-$renderer.png" -format "%[hex:p{$1,$2}]" info:; }
red() { echo $((16#${1:0:2})); }
panel=$(px 270 231)
for x in 479 485 491; do
  [ "$(px "$x" 231)" = "$panel" ] || fail "the target drop-down reaches into the right margin at x $x"
done
[ "$(px 491 181)" = "$(px 497 231)" ] || fail "the filter column's top right corner is not rounded"
[ "$(red "$(px 277 337)")" -gt $(($(red "$panel") + 20)) ] || fail "the loader radio buttons have no outline"

# Search with Enter.
click 538 143
xdotool type --delay 80 iron
sleep 0.3
press Return
wait_request 'GET api.modrinth.com/v2/search\?.*query=iron'

# Modpacks, then back to mods.
click 357 89
wait_request 'GET api.modrinth.com/v2/search\?.*modpack'
click 292 89
wait_request 'GET api.modrinth.com/v2/search\?.*mod'

# The other catalogue and back.
click 1011 39
wait_request '/mods/search'
click 1090 39
wait_request 'GET api.modrinth.com/v2/search'

# Clear the search box: the unfiltered search at once.
click 538 143
for _ in 1 2 3 4 5 6; do press BackSpace; done
wait_request 'GET api.modrinth.com/v2/search\?.*'

# Page 2 through the pager at the end of the list.
xdotool mousemove --window "$wid" 800 500
xdotool click --repeat 40 --delay 20 5
shot pager
# The version list's error notice (no game versions on this fake) covers the
# bottom strip: close it first.
click 1129 687
click 610 735
wait_request 'GET api.modrinth.com/v2/search\?.*offset=20'
xdotool click --repeat 40 --delay 20 4

# A category ticked and unticked.
click 291 663
wait_request 'GET api.modrinth.com/v2/search\?.*categories%3Astorage'
click 291 663
wait_request 'GET api.modrinth.com/v2/search'

# A project: description, versions, gallery.
click 760 230
wait_request 'GET api.modrinth.com/v2/project/MRmod001\?'
shot description
click 383 268
wait_request 'GET api.modrinth.com/v2/project/MRmod001/version'
shot versions
click 450 268
wait_request 'GET cdn.modrinth.com/data/MRmod001/images/a.png'
shot gallery

# Into the profile from the card's menu; the list may take a few frames to come
# back after the detail view, so back and the menu are tried again until the
# install starts (a click that missed the menu opens a card: back leaves it).
installed=no
attempt=0
for _ in 1 2 3 4 5; do
  click 291 37
  click 1054 285
  shot "menu-$((++attempt))"
  click 1074 337
  if (tries=60 wait_request 'GET cdn.modrinth.com/data/MRmod001/versions/' 2>/dev/null); then installed=yes; break; fi
done
[ "$installed" = yes ] || fail "no install from the card's menu"
jar_in_target() { compgen -G "$KELVANE_HOME/instances/$target/mods/*.jar" >/dev/null; }
for _ in $(seq 300); do jar_in_target && break; sleep 0.05; done
jar_in_target || fail "no jar in the target's mods folder"

# A modpack as a new profile with its picture.
click 358 89
wait_request 'GET api.modrinth.com/v2/search\?.*modpack'
installed=no
attempt=0
for _ in 1 2 3 4 5; do
  click 1054 285
  if (tries=60 wait_request 'GET cdn.modrinth.com/data/MR(pack01|real01)/versions/' 2>/dev/null); then installed=yes; break; fi
done
[ "$installed" = yes ] || fail "no modpack install"
records="$KELVANE_HOME/profiles.json"
pack_saved() {
  python3 -c "import json,sys; p=[p for p in json.load(open('$records')) if p.get('modpack')]; sys.exit(0 if p and p[0].get('image') else 1)" 2>/dev/null
}
for _ in $(seq 300); do pack_saved && break; sleep 0.05; done
pack_saved || fail "the modpack profile with its picture is not in profiles.json"
shot installed

kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
