#!/usr/bin/env bash
# The Recap and Crash logs pages driven with real input: sessions of this and of
# last month, the period switch (◀, ▶, the tabs) with screenshots; then the fake game
# started from the Play page exits with code 3 while the window is hidden (the
# report is still written), and its report is the selected one when Crash logs
# opens (a newer-named report is listed above it); "Delete" removes exactly that
# report and "Delete all" leaves none. A profile name too long for its card and its
# crash row ends with "…" inside both.
#   recap_crash_flow.sh <kelvane> <gui_fake_services> <out folder>
set -euo pipefail
exe=$1
services=$2
out=$3
source "$(dirname "$0")/../gui_env.sh"
mkdir -p "$out"

"$services" "$work/env" 170 &
pids+=($!)
wait_until "the fake services did not start" test -s "$work/env"
set -a
source "$work/env"
set +a
# A profile name longer than a profile card or a crash row can hold.
long_name="Road to the End of Every Dimension and Back Again, the Long Way Round"
python3 - "$KELVANE_HOME/profiles.json" "$long_name" <<'PY'
import json, sys
path, name = sys.argv[1], sys.argv[2]
profiles = json.load(open(path))
profiles[0]["name"] = name
json.dump(profiles, open(path, "w"), indent=2)
PY

python3 - "$KELVANE_HOME" <<'PY'
import json, os, sys, time
home = sys.argv[1]
now = int(time.time() * 1000)
def session(game, start, **fields):
    folder = os.path.join(home, "instances", game, "tamsor", "recap")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"{start}.json"), "w") as f:
        json.dump(dict(start=start, **fields), f)
session("a", now - 1000, server="sp_1", name="Home", ticks=72000, slots=[50, 900, 10],
        stats={"walk_one_cm": 4219500, "deaths": 2, "mob_kills": 30}, placed={"minecraft:stone": 40})
session("b", now - 35 * 86400000, server="mp", name="Server", ticks=36000, stats={"deaths": 4})
PY
crashlogs="$KELVANE_HOME/crashlogs"
mkdir -p "$crashlogs"
decoy="$crashlogs/crash-2099-01-01_00-00-00.txt"
printf 'Profile: Decoy of %s\nExit code: 1\nReason: not this one\n' "$long_name" >"$decoy"

FAKE_GAME_EXIT=3 FAKE_GAME_HOLD="$work/game-held" KE_RENDERER=opengl KE_START_PAGE=recap start_app "$exe" 2>/dev/null
wait_for_window
# The period label of the Recap page, as a checksum.
label() { import -window "$wid" png:- | convert - -crop 45x24+432+103 +repage rgba:- | md5sum | cut -d' ' -f1; }
flat_label() { import -window "$wid" png:- | convert - -crop 45x24+432+103 -format '%[fx:standard_deviation<0.01]' info:; }
# Whether the command $1 prints $2, or something else.
prints() { [ "$($1)" = "$2" ]; }
prints_not() { [ "$($1)" != "$2" ]; }
wait_file() { for _ in $(seq 450); do eval "$1" && return 0; sleep 0.2; done; return 1; }
# How much the grey of the window's pixels varies in a rectangle (w h x y).
spread() { import -window "$wid" png:- | convert - -crop "$1x$2+$3+$4" +repage -colorspace gray -format '%[fx:standard_deviation]' info:; }
# A text ends inside its card or row: the strip of the right margin (x, width) is
# one colour while the strip before it (x, width) holds text, on the line (y, height).
ends_inside() {
  awk -v m="$(spread "$2" "$6" "$1" "$5")" -v t="$(spread "$4" "$6" "$3" "$5")" 'BEGIN { exit !(m < 0.004 && t > 0.03) }'
}

wait_until "the Recap page shows no period" prints flat_label 0
month=$(label)
import -window "$wid" "$out/recap-month.png"
click_at 408 115
wait_until "◀ did not step back" prints_not label "$month"
previous=$(label)
import -window "$wid" "$out/recap-previous-month.png"
# The Year tab jumps to this year; there ◀ and ▶ step by years and come back.
click_at 351 115
wait_until "the Year tab did not switch" prints_not label "$previous"
year=$(label)
[ "$year" != "$month" ] || fail "the Year tab shows a month"
import -window "$wid" "$out/recap-year.png"
click_at 408 115
wait_until "◀ did not step back a year" prints_not label "$year"
click_at 496 115
wait_until "▶ did not come back to this year" prints label "$year"
# The Month tab jumps to this month, not to the month shown before.
click_at 294 115
wait_until "the Month tab did not jump to this month" prints label "$month"

# Play the profile: the fake game exits with code 3 and a report is written. Its
# card ends the long name with "…" inside the card. The game ends while the window
# is hidden, as a player leaves a minimised launcher: the game's end is still taken
# in without a frame.
click_and_wait 120 141
wait_until "the long name runs out of its card" ends_inside 447 9 400 46 407 14
click_at 409 260
wait_until "the game did not start" test -e "$work/game-held"
xdotool windowunmap --sync "$wid"
rm "$work/game-held"
reports() { ls "$crashlogs"/crash-2*.txt 2>/dev/null | grep -v 2099 || true; }
wait_file '[ -n "$(reports)" ]' || fail "no crash report after the game's exit while the window was hidden"
report=$(reports)
xdotool windowmap --sync "$wid"
wait_until "the window never drew again" window_drawn

click_at 120 401
wait_file 'import -window "$wid" "$out/crashes.png"' || fail "no screenshot"
click_at 770 167
wait_file '[ ! -e "$report" ]' || fail "Delete did not remove the new report"
[ -e "$decoy" ] || fail "Delete removed the newer-named report instead of the selected one"
# The decoy's row ends the long name with "…", so its exit code stays in the row.
wait_until "the long name pushes the exit code out of its row" ends_inside 565 8 524 40 184 14
click_at 476 113
wait_file '[ -z "$(ls "$crashlogs"/*.txt 2>/dev/null)" ]' || fail "Delete all left reports"

kill -TERM "$app"
wait "$app" || fail "exit code $? after closing"
echo ok
