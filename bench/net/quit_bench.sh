#!/usr/bin/env bash
# Quitting with requests hanging, run by hand: the launcher starts against a server
# that accepts every connection and never answers (the version list, the catalogue
# search and its categories all hang), and once three connections are waiting it
# gets SIGTERM; the time until the process has ended is printed for each run.
#   bench/net/quit_bench.sh [kelvane executable] [runs]
# The executable must come from a build that runs tests or benchmarks (the
# environment routes its requests to the silent server only there).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$root/build-release/src/main/kelvane}
runs=${2:-20}
[ -x "$exe" ] || { echo "no executable at $exe (build it first)" >&2; exit 1; }

source "$root/tests/ui/gui_env.sh"

# The silent server: holds every connection it accepts and counts them in a file.
python3 - "$work/port" "$work/accepted" <<'PY' &
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(64)
open(sys.argv[1], "w").write(str(server.getsockname()[1]))
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
    open(sys.argv[2], "w").write(str(len(held)))
PY
pids+=($!)
wait_until "no silent server" test -s "$work/port"
port=$(cat "$work/port")
routes=""
for host in piston-meta.mojang.com launchermeta.mojang.com api.modrinth.com api.curseforge.com api.curse.tools; do
  routes+="${routes:+,}$host:443:127.0.0.1:$port"
done

accepted() { cat "$work/accepted" 2>/dev/null || echo 0; }
three_waiting() { [ $(($(accepted) - before)) -ge 3 ]; }

times=()
for run in $(seq "$runs"); do
  home="$work/home-$run"
  mkdir -p "$home"
  before=$(accepted)
  KELVANE_HOME="$home" KE_RENDERER=opengl KE_TEST_CONNECT_TO="$routes" "$exe" 2>/dev/null &
  app=$!
  wait_until "the requests never reached the server" three_waiting
  start=$(date +%s.%N)
  kill -TERM "$app"
  wait "$app" || true
  end=$(date +%s.%N)
  ms=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
  times+=("$ms")
  echo "run $run: ${ms} ms from SIGTERM to exit"
done
printf '%s\n' "${times[@]}" | sort -n |
  awk '{ v[NR] = $1 } END { printf "min %d ms, median %d ms, max %d ms over %d runs\n", v[1], v[int((NR + 1) / 2)], v[NR], NR }'
