#!/usr/bin/env bash
# Runs a command on a private Xvfb with a window manager: going fullscreen is
# the window manager's work, which a bare X server does not do.
set -euo pipefail
unset DISPLAY
source "$(dirname "$0")/../../../scripts/lib/xvfb.sh"
vk_start_xvfb
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; vk_stop_xvfb' EXIT
sleep 1 # openbox announces itself on the root window within a few hundred ms
"$@"
