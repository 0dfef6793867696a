#!/usr/bin/env bash
# Runs a test program under Wine and carries out its xdotool requests, so
# that the program decides each key press and click from what it sees on
# its windows and checks the result before the next one.
#   xdotool_server.sh WINE-RUN PROGRAM [ARGS...]
#
# The program and this script share a folder (ZV_UI_INPUT_DIR). A request
# is a file N.req (written elsewhere and renamed in, so it is never read
# half-written) holding xdotool's arguments, one a line; the answer is the
# file N.rc holding xdotool's exit status, written the same way. Every
# xdotool run is bounded by a time-out, so a window that never appears makes
# the request fail instead of hanging the test.
set -u
runner=$1
program=$2
shift 2

if [ -z "${DISPLAY:-}" ]; then
  echo "no X display (DISPLAY is not set): the real-input tests skip"
  exec "$runner" "$program" "$@"
fi
if ! command -v xdotool >/dev/null; then
  echo "xdotool is not installed: the real-input tests skip"
  exec "$runner" "$program" "$@"
fi

dir=$(mktemp -d /tmp/zv-ui-input.XXXXXX)
trap 'rm -rf "$dir"' EXIT
export ZV_UI_INPUT_DIR=$dir
"$runner" "$program" "$@" &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  served=0
  for request in "$dir"/*.req; do
    [ -e "$request" ] || continue
    mapfile -t args <"$request"
    rm -f "$request"
    timeout 10 xdotool "${args[@]}" >/dev/null 2>&1
    status=$?
    base=${request%.req}
    echo "$status" >"$base.tmp" && mv "$base.tmp" "$base.rc"
    served=1
  done
  [ "$served" = 1 ] || sleep 0.01
done
wait "$pid"
