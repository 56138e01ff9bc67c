#!/usr/bin/env bash
# Starts the program headless (no display: the offscreen video driver) in WORK, waits until it has
# made its application and loaded its start level (however long a loaded machine takes), checks that
# it is still running, stops it as a window close or Ctrl-C would (SIGTERM becomes a quit message)
# and expects exit code 0.
set -u
# The whole program ends while the GL driver's and the sound library's threads wind down, and the
# leak checker's stop of every thread sometimes crashes on them. Its leaks are checked where the
# same code runs in-process: the unit tests, the sample-level test and the fuzzers.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
program=$1 work=$2
cd "$work" || exit 1
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >run.log 2>&1 &
pid=$!
for _ in $(seq 1200); do
  grep -q "Level load time:" run.log && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1  # a few frames of the main loop
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"; echo "the program ended by itself with $?"; cat run.log; exit 1
fi
kill -TERM "$pid"
wait "$pid"; rc=$?
if [ "$rc" -ne 0 ]; then echo "exit code $rc, expected 0"; cat run.log; exit 1; fi
grep -q "Depth Buffer Format:" run.log || { echo "no device was made"; cat run.log; exit 1; }
grep -q "Level load time:" run.log || { echo "the application did not load its start level"; cat run.log; exit 1; }
exit 0
