#!/usr/bin/env bash
# One entry for setting up, building and checking the project on Debian 12.
#   ./build.sh run    install what is missing, build the game, run it
#   ./build.sh test   install what is missing, build everything, run all tests and a short fuzz pass
#   ./build.sh bench  build optimised and run the benchmarks
# Installing needs root (apt-get); it is skipped when every package is already there.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev
  liblua5.4-dev libglm-dev libbullet-dev libembree-dev libboost-graph-dev libboost-dev
  libopenal-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg sox alsa-utils
  libsdl2-dev xvfb xdotool
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 x11-utils libstb-dev imagemagick
  libtinyobjloader-dev libimgui-dev librecast-dev
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

jobs=$(nproc)

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# Each harness runs for FUZZ_SECONDS (default 20) from its seeds; any crash, sanitizer report or leak
# fails the run.
run_fuzzers() {
  # Absolute paths: a harness may change its working folder.
  local secs=${FUZZ_SECONDS:-20} dir=$PWD/build/fuzz failed=0 names=()
  mkdir -p "$dir/findings"
  while read -r name; do [ -n "$name" ] && names+=("$name"); done <"$dir/fuzzers.txt"
  # At most one harness per processor at a time, so a small machine is not swamped.
  local batch=$(nproc) start
  for ((start = 0; start < ${#names[@]}; start += batch)); do
    local pids=() group=("${names[@]:start:batch}")
    for name in "${group[@]}"; do
      local work="$dir/corpus-work/$name"
      rm -rf "$work"; mkdir -p "$work"
      local seeds=()
      [ -d "fuzz/corpus/$name" ] && seeds+=("$PWD/fuzz/corpus/$name")
      if [ -f "fuzz/$name.seeds" ]; then
        while read -r s; do [ -n "$s" ] && [ -d "$s" ] && seeds+=("$PWD/$s"); done <"fuzz/$name.seeds"
      fi
      "$dir/fuzz_$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/findings/$name-" "$work" "${seeds[@]}" >"$dir/$name.log" 2>&1 &
      pids+=($!)
    done
    for i in "${!pids[@]}"; do
      if wait "${pids[$i]}"; then
        echo "fuzz ${group[$i]}: ok ($(grep -oE '#[0-9]+' "$dir/${group[$i]}.log" | tail -1) runs)"
      else
        echo "fuzz ${group[$i]}: FAILED"; tail -40 "$dir/${group[$i]}.log"; failed=1
      fi
    done
  done
  return $failed
}

case "${1:-}" in
  run)
    install_missing
    # Only the program and the sample game it plays (with the tools that make its data).
    cmake --preset release >/dev/null
    cmake --build --preset game -j "$jobs"
    # The sample game's working folder holds "GAME.INI" and the data folder.
    # It runs until its window is closed (or Ctrl-C); without a display it runs headless.
    (cd build/release/game && ../hwl/zelvan)
    echo "zelvan: ended (exit $?)"
    ;;
  test)
    install_missing
    build test
    ctest --preset test
    # The threaded layers (sound streams, movies) once more under ThreadSanitizer.
    build tsan
    ctest --preset tsan
    build fuzz
    run_fuzzers
    ;;
  bench)
    install_missing
    build release
    for b in build/release/bench/bench_*; do [ -x "$b" ] && "$b" ${BENCH_ARGS:-}; done
    ;;
  *)
    echo "usage: ./build.sh run|test|bench" >&2
    exit 2
    ;;
esac
