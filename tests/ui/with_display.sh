#!/usr/bin/env bash
# Runs a command on a private virtual display with a fresh data folder (see
# gui_env.sh): for GUI tests whose command does not set that up itself.
#   with_display.sh <command> [args...]
set -euo pipefail
source "$(dirname "$0")/gui_env.sh"
"$@"
