#!/usr/bin/env bash
# Runs the hot-key test program under Wine and, once it has registered its
# shortcut, presses Ctrl+Alt+K with xdotool until the program ends.
#   press_hot_key.sh WINE-RUN PROGRAM [ARGS...]
set -u
runner=$1
program=$2
shift 2

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  # The program skips, saying why.
  exec "$runner" "$program" "$@"
fi

ready=$(mktemp -u /tmp/zv-hot-key-ready.XXXXXX)
export ZV_UI_READY_FILE=$ready
"$runner" "$program" "$@" &
pid=$!
while kill -0 "$pid" 2>/dev/null && [ ! -f "$ready" ]; do sleep 0.1; done
# Key presses reach Wine only through a window of Wine that has the focus;
# there is no window manager to give it, and other Wine programs of the
# suite may take it meanwhile: focus before every press.
while kill -0 "$pid" 2>/dev/null; do
  xdotool search --name "Zorvane hot-key test" windowfocus >/dev/null 2>&1 || true
  xdotool key ctrl+alt+k
  sleep 0.5
done
wait "$pid"
status=$?
rm -f "$ready"
exit $status
