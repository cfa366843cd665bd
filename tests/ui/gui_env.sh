# Sourced by every GUI test script: a work folder removed on exit, `fail`, a
# private virtual display (parallel tests never draw over or type into each
# other's windows), a fresh data folder, and waits for conditions instead of
# fixed sleeps. Processes appended to `pids` are ended (and waited for) on exit.
#   start_app <command...>                   starts the program in the background as `app`
#   pause <seconds>                          a pause without a process of its own
#   wait_until <what failed> <command...>   retries the command for 30 s by the clock, else fails
#   find_window                              sets `wid` once the window shows (up to a minute)
#   wait_for_window                          sets `wid` once the window has drawn
#   click_at <x> <y>                         clicks in `wid` (no wait)
#   click_and_wait <x> <y>                   clicks in `wid` and waits until the window changed and settled
#   settle_after <frames>                    waits until the program has drawn what an input asked for
#   window_pixels <file> / window_differs_from <file>   raw pixels, compared
#   pixels_of <picture or -> <w> <h> <x> <y> a rectangle's pixels, one "x y r g b" line each
#   frames_drawn                             frames in $frames (start_app has the program write them)
#   check_frame_rate_below <rate> <count>    waits for <count> more frames; fails unless they came slower
#   wait_until_quiet <what failed>           waits for a second without a frame
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # A program that saves on its way out must be gone before its folder is.
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The waits below poll without starting a process each time (a loaded machine is
# slow to start one): a pause is a read that times out on a pipe nobody writes to.
mkfifo "$work/pause"
exec {pause_fd}<>"$work/pause"
pause() { read -r -t "$1" -u "$pause_fd" _ || true; }

# Without -noreset the server starts over whenever its last client leaves, and a
# program connecting just then (its window right after a polling xdotool) is
# turned away: SDL then quietly picks a driver with no window at all.
exec 3>"$work/display"
Xvfb -noreset -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
# A loaded machine (the whole suite at once) can take seconds to start a server.
for ((round = 0; round < 600; round++)); do [ -s "$work/display" ] && break; pause 0.05; done
[ -s "$work/display" ] || fail "no virtual display"
export DISPLAY=":$(tr -d '\n' <"$work/display")"
export KELVANE_HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$KELVANE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS KE_PROFILE KE_START_PAGE KE_BOOT_TRACE KE_RENDERER KE_FRAME_TRACE
frames="$work/frames.txt"

# Environment assignments and redirections written before the call reach the program.
# Its start-up trace goes to $work/boot.txt unless the call names another file, its
# frame trace to $frames.
start_app() {
  KE_BOOT_TRACE=${KE_BOOT_TRACE:-$work/boot.txt} KE_FRAME_TRACE=$frames "$@" &
  app=$!
  pids+=("$app")
}

# What a program that shows no window is doing: how far its start got, and the
# state and kernel wait of each of its threads.
start_state() {
  [ -s "$work/boot.txt" ] && sed 's/^/  start-up trace: /' "$work/boot.txt"
  local t
  for t in /proc/"$app"/task/*; do
    echo "  thread $(cat "$t/comm"): $(sed 's/.*) //' "$t/stat" | cut -d' ' -f1) $(cat "$t/wchan")"
  done 2>/dev/null
  return 0
}

# Waits are bounded by the clock, not by a count of tries: on a loaded machine one
# try (a screenshot) can take longer than the pause between tries, and a wait that
# outlives the test's time limit fails without saying what it waited for.
deadline_in() { echo $((${EPOCHREALTIME/./} + $1 * 1000000)); }
before() { [ "${EPOCHREALTIME/./}" -lt "$1" ]; }

wait_until() {
  local what=$1 end
  end=$(deadline_in 30)
  shift
  while ! "$@"; do
    before "$end" || fail "$what"
    pause 0.1
  done
}

# True once the window shows more than one flat colour.
window_drawn() {
  local deviation
  deviation=$(import -window "$wid" -colorspace gray -format '%[fx:standard_deviation]' info: 2>/dev/null) || return 1
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }'
}

# The window's pixels, raw (a PNG file carries times: two files of one picture differ).
window_pixels() { import -window "$wid" -depth 8 "rgb:$1" 2>/dev/null; }

# True once the window's pixels differ from those in $1 (taken by window_pixels).
window_differs_from() {
  window_pixels "$work/now.rgb" && ! cmp -s "$1" "$work/now.rgb"
}

# x and y are window coordinates; "-" reads the picture from standard input.
pixels_of() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -depth 8 txt:- |
    awk -F'[,:() ]+' -v x0="$4" -v y0="$5" 'NR > 1 { print $1 + x0, $2 + y0, $3, $4, $5 }'
}

click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }

# Every input makes the program draw at once, and it draws again while a frame
# differs from the one before; a timed frame (an animation's) comes only once those
# have ended. So what an input asked for is on the window once a frame has come
# after frame <frames> and then a timed one, or none for 0.2 s. The wait ends after
# 2 s in any case: a pointer that did not move draws nothing, and a page that
# animates or follows a job may never rest.
settle_after() {
  local from=$1 seen=0 end since now lines
  end=$(deadline_in 2)
  while before "$end"; do
    now=${EPOCHREALTIME/./}
    lines=()
    [ -f "$frames" ] && mapfile -t -s "$from" lines <"$frames"
    if [ "${#lines[@]}" -ne "$seen" ]; then
      seen=${#lines[@]}
      since=$now
    elif [ "$seen" -gt 0 ] && [ $((now - since)) -ge 200000 ]; then
      return 0
    fi
    [[ "${lines[*]}" =~ event.*timed ]] && return 0
    pause 0.02
  done
}

# True once the program has drawn after frame $1 and the window's pixels differ
# from those in $2.
drawn_and_differs_from() { [ "$(frames_drawn)" -gt "$1" ] && window_differs_from "$2"; }

# The pointer goes there first and the hover settles, then the click, then a wait
# until the window changed and settled.
click_and_wait() {
  local from
  from=$(frames_drawn)
  xdotool mousemove --window "$wid" "$1" "$2"
  settle_after "$from"
  window_pixels "$work/before.rgb"
  from=$(frames_drawn)
  xdotool click 1
  wait_until "nothing changed after a click at $1,$2" drawn_and_differs_from "$from" "$work/before.rgb"
  settle_after "$from"
}

find_window() {
  # A window that closes while a search looks at it (the renderer probe's at
  # start) ends that search with an X error: search again. A loaded machine can
  # take long to show the first window; a program that ended shows none.
  local rc=0 end
  end=$(deadline_in 60)
  while before "$end"; do
    wid=$(xdotool search --onlyvisible --name '^Kelvane$' 2>/dev/null | head -1) || true
    [ -n "$wid" ] && return 0
    if [ -n "${app:-}" ] && ! kill -0 "$app" 2>/dev/null; then
      wait "$app" || rc=$?
      fail "no window: the program ended with code $rc"
    fi
    pause 0.1
  done
  fail "no window after a minute:
$(start_state)"
}

wait_for_window() {
  find_window
  wait_until "the window never drew" window_drawn
}

# The program's frame trace: one line per frame, its time in milliseconds first.
frames_drawn() {
  local lines=()
  [ -f "$frames" ] && mapfile -t lines <"$frames"
  echo "${#lines[@]}"
}

check_frame_rate_below() {
  local rate=$1 count=$2
  frames_from=$(frames_drawn)
  frames_until=$((frames_from + count))
  wait_until "fewer than $count frames drawn" eval '[ "$(frames_drawn)" -ge "$frames_until" ]'
  awk -v from="$frames_from" -v count="$count" -v rate="$rate" '
    NR == from + 1 { first = $1 }
    NR == from + count { last = $1 }
    END {
      printf "%d frames in %.0f ms\n", count, last - first
      exit !((count - 1) * 1000 < rate * (last - first))
    }' "$frames" >"$work/rate.txt" || fail "not under $rate frames a second: $(cat "$work/rate.txt")"
}

# True once the frame count has stayed the same for a second (its first call
# starts the count); wait_until retries it.
quiet_for_a_second() {
  local n now
  n=$(frames_drawn)
  now=$(date +%s%N)
  if [ "$n" != "${quiet_frames:-}" ]; then
    quiet_frames=$n
    quiet_since=$now
    return 1
  fi
  [ $(((now - quiet_since) / 1000000)) -ge 1000 ]
}

wait_until_quiet() {
  quiet_frames=""
  wait_until "$1" quiet_for_a_second
}
