#!/usr/bin/env bash
# Runs a command on a private Xvfb, with a window manager (--wm) or bare
# (--bare): going fullscreen is a window manager's work, and without one the
# game must do it itself.
#   on_xvfb.sh --wm|--bare COMMAND...
set -euo pipefail
mode=$1
shift
unset DISPLAY
source "$(dirname "$0")/../../../scripts/lib/xvfb.sh"
vk_start_xvfb
wm=""
if [ "$mode" = --wm ]; then
  openbox >/dev/null 2>&1 &
  wm=$!
fi
trap '[ -z "$wm" ] || kill "$wm" 2>/dev/null || true; vk_stop_xvfb' EXIT
if [ -n "$wm" ]; then
  sleep 1 # openbox announces itself on the root window within a few hundred ms
fi
"$@"
