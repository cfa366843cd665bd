#!/usr/bin/env bash
# Installs what is needed, builds Kelvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKE_TESTS=OFF -DKE_BENCH=OFF
cmake --build build-release -j "$(nproc)"

exec build-release/src/main/kelvane "$@"
