# Sourced by the scripts: a display and a Wine prefix of the project's own.
# shellcheck shell=bash
VELMOR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="$VELMOR_ROOT/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Starts Xvfb on a free display unless one is already given; stopped on exit.
velmor_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    VELMOR_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    kill "$VELMOR_XVFB_PID" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}

velmor_stop_display() {
  [ -n "${VELMOR_XVFB_PID:-}" ] && kill "$VELMOR_XVFB_PID" 2>/dev/null || true
}

# The first start of Wine builds its prefix; do it once, not inside a test.
velmor_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    WINEARCH=win32 wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -w 2>/dev/null || true
}
