#!/usr/bin/env bash
# The renderer comparison: the late-wave scene and the empty frame (a clear and
# the present, the floor) with the game's renderer (A) and with SDL_Renderer
# (B), interleaved A B A B... in one run, then the table of both with their
# ratios, a screenshot of each, and the game's other target figures (the late
# waves while channelling, title screen, early wave, the last wave's spawn
# frame, a frame of 400 creatures on the game side).
#   bash bench/compare.sh                   # build dir: $VK_BUILD_DIR or build
#   taskset -c 0,1 bash bench/compare.sh    # the same on two cores
# Knobs: VK_BENCH_ROUNDS (3), VK_BENCH_FRAMES (600 paced), VK_BENCH_UNPACED (300),
# VK_BENCH_A / VK_BENCH_B (other executables to set side by side), VK_BENCH_OUT
# (where the screenshots go), VK_BENCH_TARGETS=0 (the comparison alone),
# VK_BENCH_SCREENS (the screen sizes of the fullscreen rows; empty: none),
# VK_BENCH_PEER_MS (CPU per frame of a peer measured elsewhere, such as raylib's,
# for the target against the better peer), VK_BENCH_TUNABLES (malloc's tunables).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/${VK_BUILD_DIR:-build}"
[ -d "${1:-}" ] && build="$(cd "$1" && pwd)"
a="${VK_BENCH_A:-$build/bench/late_wave_bench}"
b="${VK_BENCH_B:-$build/bench/late_wave_sdl_bench}"
rounds="${VK_BENCH_ROUNDS:-3}"
frames="${VK_BENCH_FRAMES:-600}"
unpaced="${VK_BENCH_UNPACED:-300}"
out="${VK_BENCH_OUT:-$build/bench/compare}"
for exe in "$a" "$b"; do
  [ -x "$exe" ] || { echo "compare.sh: $exe is missing; build the project first" >&2; exit 1; }
done
mkdir -p "$out"
# glibc would hand the GL driver's per-frame memory back to the system and fault
# it in again every frame, which costs a renderer of many small batches dearly:
# every binary runs with thresholds that keep it, each at its best.
export GLIBC_TUNABLES="${VK_BENCH_TUNABLES-glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432}"
# shellcheck source=../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
vk_start_xvfb

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"; vk_stop_xvfb' EXIT

field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" "$1"; }
run() { # exe label round [args...]
  local exe=$1 label=$2 round=$3
  shift 3
  "$exe" --frames "$frames" --unpaced-frames "$unpaced" "$@" >"$scratch/$label.$round" 2>"$scratch/$label.$round.err" ||
    { echo "compare.sh: $exe failed:" >&2; cat "$scratch/$label.$round.err" >&2; exit 1; }
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) on $(nproc) cores"
echo "GLIBC_TUNABLES=$GLIBC_TUNABLES"
for r in $(seq 1 "$rounds"); do
  shots=()
  [ "$r" = 1 ] && shots=("$out/A.png")
  run "$a" A "$r" "${shots[@]}"
  shots=()
  [ "$r" = 1 ] && shots=("$out/B.png")
  run "$b" B "$r" "${shots[@]}"
  run "$a" emptyA "$r" --scene empty
  run "$b" emptyB "$r" --scene empty
  printf 'round %d: CPU per frame A %s ms, B %s ms; empty frame A %s ms, B %s ms\n' "$r" "$(field "$scratch/A.$r" cpu)" \
    "$(field "$scratch/B.$r" cpu)" "$(field "$scratch/emptyA.$r" cpu)" "$(field "$scratch/emptyB.$r" cpu)"
done

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
col() { for r in $(seq 1 "$rounds"); do field "$scratch/$1.$r" "$2"; done | median; }
ratios() { for r in $(seq 1 "$rounds"); do # field [A's label, B's label]
  awk -v x="$(field "$scratch/${2:-A}.$r" "$1")" -v y="$(field "$scratch/${3:-B}.$r" "$1")" 'BEGIN {printf "%.2f ", (y > 0) ? x / y : 0}'
done; }

echo
echo "late-wave scene ($frames paced + $unpaced unpaced frames, medians of $rounds interleaved rounds)"
echo "A: $(head -1 "$scratch/A.1")"
echo "B: $(head -1 "$scratch/B.1")"
printf '%-38s %10s %10s %8s   %s\n' "" "A" "B" "A/B" "A/B per round"
row() { # label field [A's label, B's label]
  local x y
  x=$(col "${3:-A}" "$2")
  y=$(col "${4:-B}" "$2")
  printf '%-38s %10.2f %10.2f %8.2f   %s\n' "$1" "$x" "$y" "$(awk -v x="$x" -v y="$y" 'BEGIN {print (y > 0) ? x / y : 0}')" "$(ratios "$2" "${3:-A}" "${4:-B}")"
}
row "CPU per frame, whole process (ms)" cpu
row "  the same, unpaced (ms)" cpu_unpaced
row "empty frame (clear + present) (ms)" cpu emptyA emptyB
row "  the same, unpaced (ms)" cpu_unpaced emptyA emptyB
row "game work per frame (ms)" work
row "frame interval median, paced (ms)" interval_median
row "frame interval p99, paced (ms)" interval_p99
row "frame interval max, paced (ms)" interval_max
row "intervals off the 16/17 ms slot (%)" off_pct
row "frames per second, no pacing sleep" fps
printf '%-38s %10s %10s\n' "GL draw calls, last frame" "$(field "$scratch/A.1" calls)" "n/a"
echo "screenshots (frame 60 of the same run): $out/A.png $out/B.png"

# Fullscreen against the window on screens of several sizes, A only: an Xvfb of
# each size with openbox (going fullscreen is a window manager's work), the
# window and fullscreen interleaved on it for the same rounds. Measured, not
# asserted: the picture's scale is 1 at 1024x768, 2 at 1600x1200 and 2560x1440
# (nearest), 1.8 at 1920x1080 (bilinear).
screens="${VK_BENCH_SCREENS-1024x768 1600x1200 1920x1080 2560x1440}"
full1080=""
if [ -n "$screens" ]; then
  echo
  echo "fullscreen against the window, renderer A ($frames paced frames, medians of $rounds interleaved rounds)"
  printf '%-38s %10s %10s %8s   %s\n' "screen" "window" "fullscr." "ratio" "ratio per round"
  for screen in $screens; do
    VK_XVFB_SCREEN="${screen}x24" bash "$root/tests/e2e/fullscreen/on_xvfb.sh" --wm bash -c '
      for r in $(seq 1 "$1"); do
        "$2" --frames "$3" --unpaced-frames 0 >"$4/win-$5.$r" 2>&1 || exit 1
        "$2" --frames "$3" --unpaced-frames 0 --fullscreen >"$4/full-$5.$r" 2>&1 || exit 1
      done' _ "$rounds" "$a" "$frames" "$scratch" "$screen" ||
      { echo "compare.sh: the fullscreen rounds at $screen failed:" >&2; cat "$scratch"/*-"$screen".* >&2; exit 1; }
    x=$(col "full-$screen" cpu)
    y=$(col "win-$screen" cpu)
    per=$(for r in $(seq 1 "$rounds"); do
      awk -v x="$(field "$scratch/full-$screen.$r" cpu)" -v y="$(field "$scratch/win-$screen.$r" cpu)" 'BEGIN {printf "%.2f ", (y > 0) ? x / y : 0}'
    done)
    ratio=$(awk -v x="$x" -v y="$y" 'BEGIN {printf "%.2f", (y > 0) ? x / y : 0}')
    [ "$screen" = 1920x1080 ] && full1080="$x ms against $y ms in the window: $ratio"
    printf '%-38s %10.2f %10.2f %8.2f   %s\n' "$screen, CPU per frame (ms)" "$y" "$x" "$ratio" "$per"
  done
fi

[ "${VK_BENCH_TARGETS:-1}" = 0 ] && exit 0
echo
echo "targets of the game's renderer (A)"
# The floor: no frame costs less than its clear and present plus the game's own
# work; the late wave may cost at most twice that.
printf '%-44s %s\n' "late wave: CPU per frame / (empty + work)" \
  "$(awk -v x="$(col A cpu)" -v e="$(col emptyA cpu)" -v w="$(col A work)" \
    'BEGIN {printf "%.2f ms / (%.2f + %.2f ms) = %.2f (at most 2)", x, e, w, x / (e + w)}')"
# Against the better of the peers: SDL_Renderer here, and one measured
# elsewhere when its figure is given (raylib's, with the same tunables).
peer=$(awk -v b="$(col B cpu)" -v p="${VK_BENCH_PEER_MS:-0}" 'BEGIN {print (p > 0 && p < b) ? p : b}')
printf '%-44s %s\n' "late wave: CPU per frame / the better peer's" \
  "$(awk -v x="$(col A cpu)" -v y="$peer" 'BEGIN {printf "%.2f ms / %.2f ms = %.2f (at most 0.33)", x, y, x / y}')"
printf '%-44s %s ms median, %s ms p99, %s%% off the slot (16.7, <= 20, <= 1 on an idle machine)\n' \
  "late wave: paced intervals" "$(col A interval_median)" "$(col A interval_p99)" "$(col A off_pct)"
[ -n "$full1080" ] && printf '%-44s %s (at most 2)\n' "late wave: fullscreen at 1920x1080" "$full1080"
# While the wizard channels, his mana tints the arena anew every fourth frame.
run "$a" chanA 1 --scene late-channel
run "$b" chanB 1 --scene late-channel
printf '%-44s %s ms against %s ms: %s\n' "late wave, channelling: CPU per frame" "$(field "$scratch/chanA.1" cpu)" \
  "$(field "$scratch/chanB.1" cpu)" "$(awk -v x="$(field "$scratch/chanA.1" cpu)" -v y="$(field "$scratch/chanB.1" cpu)" 'BEGIN {printf "%.2f", x / y}')"
for scene in title early; do
  run "$a" "$scene" 1 --scene "$scene" "$out/A-$scene.png"
  printf '%-44s %s ms = %s of the 16.7 ms slot (under 0.25)\n' "$scene: CPU per frame" \
    "$(field "$scratch/$scene.1" cpu)" "$(awk -v x="$(field "$scratch/$scene.1" cpu)" 'BEGIN {printf "%.2f", x / (1000 / 60)}')"
done
frames=120 unpaced=0 run "$a" spawn 1 --scene spawn
printf '%-44s %s\n' "wave-23 spawn frame: game work" "$(grep 'spawn frame' "$scratch/spawn.1" | sed 's/^spawn frame, game work *//') (at most +2 ms)"
if [ -x "$build/bench/game_bench" ]; then
  ns=$("$build/bench/game_bench" --benchmark_filter='BM_FrameWithCrowd/400$' --benchmark_format=csv 2>/dev/null |
    awk -F, '/FrameWithCrowd\/400/ {print $4, $5}')
  printf '%-44s %s\n' "game_bench, a frame with 400 creatures" "${ns:-not measured} (at most 1.5 ms)"
fi

# The browser build of the same scene (bash scripts/web.sh --bench builds it), in
# headless Chromium: on ANGLE over llvmpipe (composited on the GPU, and in
# software: ANGLE+swc), on SwiftShader, and from a main-loop callback without Asyncify.
web="${VK_WEB_BENCH_DIR:-$root/build-web/bench}"
if [ -f "$web/index.html" ] && command -v node >/dev/null; then
  # shellcheck source=../scripts/lib/web-test-modules.sh
  source "$root/scripts/lib/web-test-modules.sh"
  modules=$(vk_web_test_modules)
  echo
  echo "the browser build, late-wave scene ($frames paced + $unpaced unpaced frames; CPU of the whole browser)"
  game="${VK_WEB_GAME_DIR:-$root/build-web/web-stage}"
  title=()
  [ -f "$game/index.html" ] && title=(--title "$game")
  VK_WEB_NODE_MODULES="$modules" node "$root/bench/web_bench.mjs" "$web" --frames "$frames" \
    --unpaced-frames "$unpaced" "${title[@]}" >"$scratch/web" 2>&1 || { cat "$scratch/web" >&2; exit 1; }
  grep '^title after navigation' "$scratch/web" || true
  if [ -f "$web/main-loop/index.html" ]; then
    VK_WEB_NODE_MODULES="$modules" node "$root/bench/web_bench.mjs" "$web/main-loop" --gl angle \
      --frames "$frames" --unpaced-frames "$unpaced" | sed 's/renderer=web-angle/renderer=web-main-loop/' >>"$scratch/web"
  fi
  printf '%-38s %10s %10s %10s %10s\n' "" "ANGLE" "ANGLE+swc" "SwiftShdr" "main loop"
  wrow() { # label field
    printf '%-38s' "$1"
    for r in web-angle web-angle-swcomp web-swiftshader web-main-loop; do
      printf ' %10s' "$(grep "renderer=$r " "$scratch/web" | sed -n "s/.* $2=\([^ ]*\).*/\1/p")"
    done
    echo
  }
  wrow "CPU per frame, whole browser (ms)" cpu
  wrow "  the same, unpaced (ms)" cpu_unpaced
  wrow "  paced: the GPU process (ms)" cpu_gpu
  wrow "  paced: the page's renderer (ms)" cpu_renderer
  wrow "  paced: the browser process (ms)" cpu_browser
  wrow "game work per frame (ms)" work
  wrow "frame interval median, paced (ms)" interval_median
  wrow "frame interval p99, paced (ms)" interval_p99
  wrow "intervals off the 16/17 ms slot (%)" off_pct
  wrow "frames per second, no pacing sleep" fps
  angle=$(grep "renderer=web-angle " "$scratch/web" | sed -n 's/.* cpu=\([^ ]*\).*/\1/p')
  printf '%-44s %s\n' "browser (ANGLE) / desktop (A), CPU per frame" \
    "$(awk -v x="$angle" -v y="$(col A cpu)" 'BEGIN {printf "%.2f (at most 2)", (y > 0) ? x / y : 0}')"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
