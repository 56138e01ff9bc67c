#!/usr/bin/env bash
# Under a private X server: "-w" gives a 640x480 window titled "Zelvan" at 0,0; without it a
# borderless window the size of the screen. Each shows the start level, the front end's menu, once
# it is loaded (the window captured with ImageMagick's import). Both end with 0 when stopped, and
# write no report file (the window has the desktop clipboard). Skipped (77) without Xvfb.
set -u
# The whole program ends while the GL driver's and the sound library's threads wind down, and the
# leak checker's stop of every thread sometimes crashes on them. Its leaks are checked where the
# same code runs in-process: the unit tests, the sample-level test and the fuzzers.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
program=$1 work=$2
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null && command -v import >/dev/null ||
  { echo "Xvfb, xwininfo or import missing"; exit 77; }
cd "$work" || exit 1
# Xvfb picks a free display itself and writes its number once it accepts connections, so tests
# running side by side never share a server.
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$numfile"' EXIT
for _ in $(seq 300); do [ -s "$numfile" ] && break; sleep 0.1; done
[ -s "$numfile" ] || { echo "Xvfb did not start"; exit 77; }
display=":$(head -n1 "$numfile")"

check() {  # check ARGS WIDTH HEIGHT
  rm -f zelvan_report.txt
  DISPLAY=$display "$program" $1 >run.log 2>&1 &
  local pid=$! info=""
  # A loaded machine can take minutes to start a sanitized build: wait by the clock, not by a
  # number of tries, and stop waiting as soon as the program has ended.
  local deadline=$((SECONDS + 240))
  while [ "$SECONDS" -lt "$deadline" ]; do
    info=$(xwininfo -display "$display" -name Zelvan 2>/dev/null) && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early"; cat run.log; return 1; }
  echo "$info" | grep -q '"Zelvan"' || { echo "no window titled Zelvan"; return 1; }
  echo "$info" | grep -q "Width: $2\$" || { echo "width is not $2: $info"; return 1; }
  echo "$info" | grep -q "Height: $3\$" || { echo "height is not $3: $info"; return 1; }
  echo "$info" | grep -q "Absolute upper-left X:  0\$" || { echo "not at x 0: $info"; return 1; }
  # Once the level is loaded and a few frames are drawn, the window shows the menu: a captured
  # picture that is neither black nor of one colour.
  while [ "$SECONDS" -lt "$deadline" ] && ! grep -q "Level load time:" run.log; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "Level load time:" run.log || { echo "the level did not load"; cat run.log; return 1; }
  # Capture soon, and again while a capture falls on a frame without the level (a loading frame).
  sleep 0.5
  local id shot=window.png mean="" spread="" seen=""
  id=$(echo "$info" | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || break
    rm -f "$shot"
    if import -display "$display" -window "$id" "$shot" 2>/dev/null; then
      mean=$(convert "$shot" -colorspace gray -format '%[fx:mean]' info:)
      spread=$(convert "$shot" -colorspace gray -format '%[fx:standard_deviation]' info:)
      awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m > 0.15 && s > 0.05) }' && { seen=1; break; }
    fi
    sleep 0.2
  done
  [ -n "$seen" ] || { echo "the window shows no level (mean $mean, spread $spread)"; return 1; }
  kill -TERM "$pid" 2>/dev/null  # unless it has ended by itself meanwhile
  wait "$pid"; local rc=$?
  [ "$rc" -eq 0 ] || { echo "exit code $rc"; cat run.log; return 1; }
  grep -q "Depth Buffer Format:" run.log || { echo "no device was made"; cat run.log; return 1; }
  # With a window the reports (the sample level's warnings) go to the desktop clipboard, not the file.
  [ ! -e zelvan_report.txt ] || { echo "a report file was written although there is a window"; cat zelvan_report.txt; return 1; }
}
check -w 640 480 || exit 1
check "" 1024 768 || exit 1
exit 0
