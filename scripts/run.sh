#!/usr/bin/env bash
# Starts the app. On a desktop it simply runs. Without a display (a server,
# a CI box) it runs on a virtual display, saves a screenshot of the window
# once the page has settled, says where, and keeps running until interrupted.
set -euo pipefail
binary=$(realpath "$1")

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$binary"
fi

screenshot="$PWD/build/screenshot.png"
mkdir -p build
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

# Xvfb picks a free display number and writes it to the file.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do [ -s "$number_file" ] && break; sleep 0.1; done
display=":$(head -n1 "$number_file")"
rm -f "$number_file"
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
echo "No display found: running on the virtual display $display."
DISPLAY=$display GTK_OVERLAY_SCROLLING=0 NO_AT_BRIDGE=1 dbus-run-session -- "$binary" & app=$!; pids+=($app)

window=""
for _ in $(seq 100); do
  window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Quorvi$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "The window did not appear." >&2
  exit 1
fi

# The page has loaded when the window stops changing.
previous=""
for _ in $(seq 30); do
  sleep 1
  DISPLAY=$display import -window "$window" "$screenshot" 2>/dev/null || continue
  current=$(md5sum < "$screenshot")
  [ "$current" = "$previous" ] && break
  previous=$current
done
echo "Screenshot of the window: $screenshot"
echo "The app keeps running; press Ctrl+C to stop it."
wait "$app"
