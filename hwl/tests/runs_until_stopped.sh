#!/usr/bin/env bash
# Starts the program headless (no display: the offscreen video driver) in WORK and, by MODE:
#   stop  waits until it has made its application and loaded its start level (however long a
#         loaded machine takes), stops it as a window close or Ctrl-C would (SIGTERM becomes a quit
#         message) while it still runs, and expects exit code 0;
#   end   in a copy of WORK whose start level is the title menu (the game's own, the front end,
#         waits for its player), waits for its end: the title menu passes on to the sample level
#         when its timer runs out; the sample level's script loads the level again after 300 frames
#         and ends the game in that second run once the level's entity scene is done, so the
#         program ends by itself, with exit code 0, after three level loads (the sample level's two).
set -u
# The whole program ends while the GL driver's and the sound library's threads wind down, and the
# leak checker's stop of every thread sometimes crashes on them. Its leaks are checked where the
# same code runs in-process: the unit tests, the sample-level test and the fuzzers.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
program=$1 work=$2 mode=${3:-stop}
if [ "$mode" = end ]; then
  copy=$(mktemp -d) || exit 1
  trap 'rm -rf "$copy"' EXIT
  cp -r "$work"/. "$copy"/ || exit 1
  sed -i 's/^SCENE_NAME = .*/SCENE_NAME = M0menu\\title/' "$copy/GAME.INI"
  work=$copy
fi
cd "$work" || exit 1
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >run.log 2>&1 &
pid=$!
if [ "$mode" = stop ]; then
  for _ in $(seq 1200); do
    grep -q "Level load time:" run.log && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; echo "the program ended by itself with $? before it was stopped"; cat run.log; exit 1
  fi
  kill -TERM "$pid"
else
  # A loaded machine can take minutes for a sanitized build: wait by the clock.
  deadline=$((SECONDS + 480))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"; echo "the program did not end by itself"; cat run.log; exit 1
  fi
fi
wait "$pid"; rc=$?
if [ "$rc" -ne 0 ]; then echo "exit code $rc, expected 0"; cat run.log; exit 1; fi
grep -q "Depth Buffer Format:" run.log || { echo "no device was made"; cat run.log; exit 1; }
grep -q "Level load time:" run.log || { echo "the application did not load its start level"; cat run.log; exit 1; }
if [ "$mode" = end ]; then
  loads=$(grep -c "Level load time:" run.log)
  [ "$loads" -eq 3 ] || { echo "$loads level loads, expected 3"; cat run.log; exit 1; }
  samples=$(grep -c "Scene M1sample\\\\sample:" run.log)
  [ "$samples" -eq 2 ] || { echo "the sample level loaded $samples times, expected 2"; cat run.log; exit 1; }
fi
exit 0
