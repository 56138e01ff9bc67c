#!/bin/bash
# The program idle in the front end, headless: the cores it keeps busy while it sits on the
# press-start page with nothing pressed (the page waits 20 s before its attract demo, so the window
# measured ends before that). Runs build/release/hwl/zelvan in a copy of build/release/game with the
# start-up pages and movies off, lets it settle, then reads its CPU time (user + system, every
# thread) from /proc over the window and prints it as cores, with the share of the driver's
# drawing threads (llvmpipe) and of the main thread. The goal is 0.3 core or less.
#
#   bench/idle_front_end.sh [build folder, default build/release] [seconds, default 15]
set -euo pipefail

build=$(cd "${1:-build/release}" && pwd)
seconds=${2:-15}
settle=3
[ -x "$build/hwl/zelvan" ] && [ -d "$build/game" ] || {
  echo "build the program and its game first: cmake --build --preset game -j2" >&2
  exit 2
}

work=$(mktemp -d /tmp/zv_idle_XXXXXX)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/game/." "$work/"
# The start-up pages and movies off: the program goes straight to the press-start page.
if grep -q '^NO_INTRO' "$work/GAME.INI"; then
  sed -i 's/^NO_INTRO.*/NO_INTRO = 1/' "$work/GAME.INI"
else
  sed -i 's/^\[flags\]$/[flags]\nNO_INTRO = 1/' "$work/GAME.INI"
fi

cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY "$build/hwl/zelvan" >"$work/log.txt" 2>&1 &
pid=$!
sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$work/log.txt" >&2; exit 1; }

# CPU ticks of each thread: "name ticks" lines.
ticks() {
  for t in /proc/"$pid"/task/*; do
    local name stat
    name=$(cat "$t/comm" 2>/dev/null) || continue
    stat=$(cat "$t/stat" 2>/dev/null) || continue
    stat=${stat##*) }  # the fields after the thread's name
    set -- $stat
    echo "${name// /_} $((${12} + ${13}))"
  done
}

before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)

awk -v hz="$hz" -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v main_name="zelvan" '
  NR == FNR { before[$1] += $2; next }
  { after[$1] += $2 }
  END {
    for (n in after) {
      d = (after[n] - before[n]) / hz
      total += d
      if (n ~ /^llvmpipe/) drawing += d
      else if (n == main_name) main += d
      else other += d
    }
    printf "idle front end, headless, %.1f s: %.3f cores (main thread %.3f, llvmpipe %.3f, others %.3f)\n",
      wall, total / wall, main / wall, drawing / wall, other / wall
  }' <(echo "$before") <(echo "$after")
