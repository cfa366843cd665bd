#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: once in a normal
# build (GUI tests under a virtual display), once with AddressSanitizer and
# UndefinedBehaviorSanitizer for the logic, and the network and game-files tests
# once more with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

if [ -z "${DISPLAY:-}" ]; then
  # GUI tests need a display; CI has none.
  display=":$((90 + RANDOM % 100))"
  # -noreset: a server that starts over when its last client leaves turns away
  # whoever connects at that moment.
  Xvfb "$display" -noreset -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKE_SANITIZE=ON -DKE_GUI=OFF -DKE_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure

# The many-threaded core (the HTTP client, downloads, installs and launches) under
# ThreadSanitizer.
tsan_tests=(net_tests ke_game_versions_tests game_launch_tests)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKE_TSAN=ON -DKE_GUI=OFF -DKE_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
for dir in net game/versions game/launch; do
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir "build-tsan/tests/$dir" -j "$jobs" --output-on-failure
done
