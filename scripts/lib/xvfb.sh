# Sourced by the scripts that need a display: without one, starts a private Xvfb
# on the first free display number from 90 on, exports DISPLAY and stops it when
# the sourcing script exits. Screen size: VK_XVFB_SCREEN (default 1024x768x24).
vk_xvfb_pid=""
vk_stop_xvfb() { if [ -n "$vk_xvfb_pid" ]; then kill "$vk_xvfb_pid" 2>/dev/null || true; fi; }
vk_start_xvfb() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n
  for n in $(seq 90 160); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 "${VK_XVFB_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
      vk_xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  trap vk_stop_xvfb EXIT
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on $DISPLAY" >&2
  return 1
}
