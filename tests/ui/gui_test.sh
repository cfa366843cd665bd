#!/usr/bin/env bash
# End-to-end checks of the real executable on a private virtual display, with a
# fresh data folder.
#   gui_test.sh profile <start page> <kelvane>   benchmark run on one start page
#   gui_test.sh screens <renderer> <kelvane> <out folder>
#                                                 every page through the navigation
#   gui_test.sh fallback - <kelvane>              no Vulkan driver: OpenGL draws
#   gui_test.sh no-display - <kelvane>            no reachable display: an error, not a hidden window
set -euo pipefail
mode=$1
arg=$2
exe=$3
out=${4:-}

source "$(dirname "$0")/gui_env.sh"

case "$mode" in
profile)
  printf 'earlier start\n' >"$work/boot.txt"
  KE_RENDERER=opengl KE_START_PAGE="$arg" KE_PROFILE="$work/profile.txt" KE_BOOT_TRACE="$work/boot.txt" \
    timeout 150 "$exe" || fail "the benchmark run did not close by itself (exit $?)"
  [ "$(wc -l <"$work/profile.txt")" -eq 15 ] || fail "expected 16 lines without a final newline"
  [ -n "$(tail -c1 "$work/profile.txt")" ] || fail "a newline after the last line"
  n=0
  while IFS= read -r line || [ -n "$line" ]; do
    block=$((n / 2))
    if [ $((n % 2)) -eq 0 ]; then label="switch->$block"; else label="page$block"; fi
    [[ "$line" =~ ^"$label"$'\t'avg=[0-9]+\.[0-9]{2}ms$'\t'max=[0-9]+\.[0-9]{2}ms$ ]] || fail "line $n: $line"
    n=$((n + 1))
  done <"$work/profile.txt"
  mapfile -t boot <"$work/boot.txt"
  [ "${#boot[@]}" -eq 4 ] && [ "${boot[0]}" = "earlier start" ] || fail "boot trace: ${boot[*]}"
  previous=0
  for i in 1 2 3; do
    expected=("" "backend check" "window + renderer" "first frame")
    [[ "${boot[$i]}" =~ ^"${expected[$i]}"$'\t'([0-9]+\.[0-9])ms$ ]] || fail "boot line: ${boot[$i]}"
    ms=${BASH_REMATCH[1]}
    awk -v a="$previous" -v b="$ms" 'BEGIN { exit !(b >= a) }' || fail "boot times go back"
    previous=$ms
  done
  [ -s "$KELVANE_HOME/settings.json" ] && [ -s "$KELVANE_HOME/profiles.json" ] || fail "records not saved on exit"
  ;;
screens)
  mkdir -p "$out"
  # A profile name longer than the Play page's banner holds, and a crash report.
  cat >"$KELVANE_HOME/profiles.json" <<'JSON'
[{"id":"0123456789abcdef0123456789abcdef","name":"Road to the End of Every Dimension and Back Again, the Long Way Round",
  "mc_version":"1.20.1","loader":"Vanilla","loader_version":"","icon":"⛏","tamsor":false,"client_mods":false}]
JSON
  mkdir -p "$KELVANE_HOME/crashlogs"
  printf 'Profile: Road\nExit code: 1\nReason: Boom\n' >"$KELVANE_HOME/crashlogs/crash-2026-03-07_21-05-09.txt"
  KE_RENDERER="$arg" start_app "$exe"
  wait_for_window
  # The Play page's preview turns by itself: its frames come at the animation's
  # pace, one per 30 ms at most.
  check_frame_rate_below 35 70
  # Hidden (as a window manager minimises it), the window draws nothing; shown
  # again, it draws.
  xdotool windowunmap --sync "$wid"
  wait_until_quiet "frames kept coming while the window was hidden"
  hidden_frames=$(frames_drawn)
  xdotool windowmap --sync "$wid"
  wait_until "no frame after the window showed again" eval '[ "$(frames_drawn)" -gt "$hidden_frames" ]'
  wait_until "the window never drew again" window_drawn
  # A Vulkan driver is loaded exactly when Vulkan draws.
  if [ "$arg" = vulkan ]; then
    grep -q 'libvulkan_' "/proc/$app/maps" || fail "Vulkan is not drawing"
  else
    ! grep -q 'libvulkan_' "/proc/$app/maps" || fail "the Vulkan probe ran although OpenGL was chosen"
  fi
  pages=(play profiles mods recap clips crashes settings)
  for i in "${!pages[@]}"; do
    # The page rows: 44 high with 8 between, the first centred 131 below the top.
    [ "$i" -eq 0 ] || click_and_wait 120 $((131 + 52 * i))
    # Nothing moves on the Profiles and Crash logs pages: once settled they draw nothing.
    case ${pages[$i]} in profiles | crashes) wait_until_quiet "the idle ${pages[$i]} page kept drawing" ;; esac
    shot="$out/$arg-${pages[$i]}.png"
    import -window "$wid" "$shot"
    deviation=$(convert "$shot" -colorspace gray -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' || fail "${pages[$i]} is one flat colour"
  done
  [ "$(for f in "$out/$arg"-*.png; do convert "$f" rgba:- | md5sum; done | sort -u | wc -l)" -eq 7 ] ||
    fail "two pages look the same: the navigation did not switch"
  # The banner's long name ends with "…" inside its text area (right edge x 732): the
  # last 16 columns of white text hold only the dots, a few rows high.
  pixels_of "$out/$arg-play.png" 120 50 660 70 | awk '
    $3 >= 200 && $4 >= 200 && $5 >= 200 { n++; x[n] = $1; y[n] = $2; if ($1 > right) right = $1 }
    END {
      top = 1e9
      for (i = 1; i <= n; i++) if (x[i] > right - 16) { if (y[i] < top) top = y[i]; if (y[i] > low) low = y[i] }
      exit !(n && right <= 732 && low - top <= 4)
    }' || fail "the long name is cut at the banner's edge instead of ending with …"
  # The report card ends inside its column: below its fill, its border (x 650) ...
  pixels_of "$out/$arg-crashes.png" 1 200 650 560 | awk '
    $2 == 600 { fill = $3 + $4 + $5 }
    fill && $3 + $4 + $5 == fill { last = $2; next }
    last && $2 == last + 1 { border = $3 + $4 + $5 }
    END { exit !(fill && border > fill + 20) }' || fail "the crash report card's bottom border is cut off"
  # ... and no scroll bar beside it: across the column's right end (y 400) only the
  # card's border is brighter than its fill.
  pixels_of "$out/$arg-crashes.png" 80 1 1100 400 | awk '
    NR == 1 { fill = $3 + $4 + $5 }
    $3 + $4 + $5 > fill + 60 { n++ }
    END { exit !(n <= 2) }' || fail "the Crash logs page's right column shows a scroll bar"
  rm -f "$KELVANE_HOME/settings.json" "$KELVANE_HOME/profiles.json"
  kill -TERM "$app"
  wait "$app" || fail "exit code $? after closing"
  [ -s "$KELVANE_HOME/settings.json" ] && [ -s "$KELVANE_HOME/profiles.json" ] || fail "records not saved on exit"
  ;;
fallback)
  # A Vulkan loader that finds no driver: the probe fails and OpenGL draws.
  VK_ICD_FILENAMES="$work/no-driver.json" VK_DRIVER_FILES="$work/no-driver.json" start_app "$exe"
  wait_for_window
  grep -q '_dri\.so' "/proc/$app/maps" || fail "OpenGL is not drawing"
  ! grep -q 'libvulkan_lvp' "/proc/$app/maps" || fail "a Vulkan driver was loaded"
  import -window "$wid" "$work/fallback.png"
  deviation=$(convert "$work/fallback.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' || fail "the window is one flat colour"
  kill -TERM "$app"
  wait "$app" || fail "exit code $? after closing"
  ;;
no-display)
  # A display that cannot be reached (no server uses a number this high): the
  # program says so and ends, rather than running on with no window.
  DISPLAY=":64999" WAYLAND_DISPLAY="" start_app "$exe" 2>"$work/stderr.txt"
  rc=0
  wait "$app" || rc=$?
  [ "$rc" -eq 1 ] || fail "exit code $rc without a display"
  grep -q '^Error: ' "$work/stderr.txt" || fail "no error line: $(cat "$work/stderr.txt")"
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "ok"
