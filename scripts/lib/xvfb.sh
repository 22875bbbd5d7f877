# Sourced by the scripts that need a display: without one, starts a private Xvfb
# on a free display number, exports DISPLAY and stops it when the sourcing script
# exits. Screen size: VK_XVFB_SCREEN (default 1024x768x24).
vk_xvfb_pid=""
vk_stop_xvfb() { if [ -n "$vk_xvfb_pid" ]; then kill "$vk_xvfb_pid" 2>/dev/null || true; fi; }
vk_start_xvfb() {
  [ -n "${DISPLAY:-}" ] && return 0
  local numberfile n=""
  numberfile=$(mktemp)
  # Xvfb takes the display number itself (-displayfd), holding its lock before it
  # says which: two scripts starting at once never share, nor stop, one server.
  Xvfb -displayfd 3 -screen 0 "${VK_XVFB_SCREEN:-1024x768x24}" -nolisten tcp \
    3>"$numberfile" >/dev/null 2>&1 &
  vk_xvfb_pid=$!
  trap vk_stop_xvfb EXIT
  for _ in $(seq 1 100); do
    n=$(tr -dc 0-9 <"$numberfile")
    if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
      rm -f "$numberfile"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$vk_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numberfile"
  echo "Xvfb did not start" >&2
  return 1
}
