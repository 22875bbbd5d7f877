#!/usr/bin/env bash
# Builds the static Windows libraries the game links (zlib, libpng, SDL2) from
# Debian's source packages into a cached prefix, and prints that prefix on stdout
# (progress goes to stderr). The prefix is keyed by this file, the toolchain file
# and the cross compiler, so changing any of them builds it anew; a lock keeps two
# runs apart, and the prefix appears under its final name only once complete.
#   bash scripts/lib/windows-deps.sh
# VK_WIN_DEPS_CACHE overrides the cache folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32

# Source package, pinned version; the served version is taken when the pin is gone.
sources=(
  "zlib 1:1.2.13.dfsg-1"
  "libpng1.6 1.6.39-2+deb12u5"
  "libsdl2 2.26.5+dfsg-1"
)
# What a complete prefix holds.
expected=(
  include/zlib.h include/zconf.h lib/libz.a
  include/png.h lib/libpng16.a
  include/SDL2/SDL.h lib/libSDL2.a lib/cmake/SDL2/SDL2Config.cmake
)

log() { echo "windows-deps: $*" >&2; }
timings=()
phase_start=0
phase() { phase_start=$SECONDS; log "$1"; }
phase_end() { timings+=("$(printf '  %-28s %5d s' "$1" $((SECONDS - phase_start)))"); }

cache="${VK_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorrantekalmire}"
mkdir -p "$cache"
key=$( {
  cat "$0" "$toolchain"
  "$triple-gcc-posix" -dumpfullversion -dumpmachine
} | sha256sum | cut -c1-16)
prefix="$cache/win64-deps-$key"

complete() {
  local f
  [ -f "$1/.complete" ] || return 1
  for f in "${expected[@]}"; do [ -s "$1/$f" ] || return 1; done
}

if complete "$prefix"; then
  log "cached: $prefix"
  echo "$prefix"
  exit 0
fi

exec 9>"$prefix.lock"
log "waiting for the lock on $prefix"
flock 9
# Another run may have finished it while we waited.
if complete "$prefix"; then
  log "built by another run: $prefix"
  echo "$prefix"
  exit 0
fi
rm -rf "$prefix"

work=$(mktemp -d "$cache/.win64-deps-$key.XXXXXX")
aptdir=$(mktemp -d)
cleanup() { rm -rf "$work" "$aptdir"; }
trap cleanup EXIT
stage="$work/prefix"
mkdir -p "$stage" "$work/src" "$work/build"
total_start=$SECONDS

# ---- sources: deb-src twins of the system's Debian entries, in apt state of our own
phase "fetching source packages"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -z "$codename" ]; then
  log "no VERSION_CODENAME in /etc/os-release"
  exit 1
fi
mkdir -p "$aptdir/lists/partial" "$aptdir/parts" "$aptdir/dl"
chmod 755 "$aptdir"
{
  # One-line entries.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v code="$codename" '
      $1 != "deb" { next }
      {
        opts = ""; i = 2
        if ($2 ~ /^\[/) {
          while (i <= NF) { opts = opts (opts == "" ? "" : " ") $i; if ($i ~ /\]$/) { i++; break } i++ }
        }
        uri = $i; suite = $(i + 1); comps = ""
        for (j = i + 2; j <= NF; j++) comps = comps " " $j
        if (suite == code || suite == code "-updates" || suite == code "-security")
          print "deb-src " (opts == "" ? "" : opts " ") uri " " suite comps
      }' "$f"
  done
  # deb822 entries.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v code="$codename" '
      function flush(   n, m, i, j, U, S) {
        if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
          n = split(uris, U, " "); m = split(suites, S, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            if (S[j] == code || S[j] == code "-updates" || S[j] == code "-security")
              print "deb-src " (signed ~ /^\// ? "[signed-by=" signed "] " : "") U[i] " " S[j] " " comps
        }
        types = uris = suites = comps = signed = enabled = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { next }
      {
        key = tolower($1); sub(/:$/, "", key); $1 = ""; val = substr($0, 2)
        if (key == "types") types = val
        else if (key == "uris") uris = val
        else if (key == "suites") suites = val
        else if (key == "components") comps = val
        else if (key == "signed-by") signed = val
        else if (key == "enabled") enabled = val
      }
      END { flush() }' "$f"
  done
} | sort -u >"$aptdir/sources.list"
if [ ! -s "$aptdir/sources.list" ]; then
  log "found no Debian '$codename' entries in /etc/apt to derive deb-src entries from"
  exit 1
fi
log "deb-src entries: $(wc -l <"$aptdir/sources.list")"
apt=(apt-get -q
  -o Dir::Etc::SourceList="$aptdir/sources.list"
  -o Dir::Etc::SourceParts="$aptdir/parts"
  -o Dir::State::Lists="$aptdir/lists"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  -o APT::Get::List-Cleanup=0)
# apt downloads as its own unprivileged user when run as root.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
  chown _apt "$aptdir/lists/partial" "$aptdir/dl"
fi
"${apt[@]}" -qq update >&2
for entry in "${sources[@]}"; do
  name=${entry%% *}
  version=${entry#* }
  if ! (cd "$aptdir/dl" && "${apt[@]}" -qq source --download-only "$name=$version" >&2); then
    log "$name $version is not served; taking the version that is"
    (cd "$aptdir/dl" && "${apt[@]}" -qq source --download-only "$name" >&2)
  fi
  dsc=$(ls "$aptdir"/dl/"${name}"_*.dsc | head -n1)
  log "unpacking $(basename "$dsc")"
  # apt has checked the files against the signed archive index.
  dpkg-source --no-check -x "$dsc" "$work/src/$name" >/dev/null
done
phase_end "fetching sources"

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVK_WIN_DEPS="$stage"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage")
if ! command -v ninja >/dev/null; then cross=("${cross[@]:2}"); fi

# ---- zlib: the static library only (the source package lacks the DLL's resource file)
phase "building zlib"
cmake -S "$work/src/zlib" -B "$work/build/zlib" "${cross[@]}" >"$work/build/zlib.log" 2>&1
cmake --build "$work/build/zlib" -j2 --target zlibstatic >>"$work/build/zlib.log" 2>&1 ||
  { tail -n 40 "$work/build/zlib.log" >&2; exit 1; }
mkdir -p "$stage/include" "$stage/lib"
cp "$work/src/zlib/zlib.h" "$work/build/zlib/zconf.h" "$stage/include/"
cp "$work/build/zlib/libzlibstatic.a" "$stage/lib/libz.a"
phase_end "zlib"

# ---- libpng, static
phase "building libpng"
cmake -S "$work/src/libpng1.6" -B "$work/build/libpng" "${cross[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_INCLUDE_DIR="$stage/include" -DZLIB_LIBRARY="$stage/lib/libz.a" \
  >"$work/build/libpng.log" 2>&1 || { tail -n 40 "$work/build/libpng.log" >&2; exit 1; }
cmake --build "$work/build/libpng" -j2 --target install >>"$work/build/libpng.log" 2>&1 ||
  { tail -n 40 "$work/build/libpng.log" >&2; exit 1; }
phase_end "libpng"

# ---- SDL2, static; only the parts the game uses (video, events, timers, threads)
phase "building SDL2"
cmake -S "$work/src/libsdl2" -B "$work/build/sdl2" "${cross[@]}" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
  -DSDL_RENDER=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_DIRECTX=OFF \
  >"$work/build/sdl2.log" 2>&1 || { tail -n 40 "$work/build/sdl2.log" >&2; exit 1; }
cmake --build "$work/build/sdl2" -j2 --target install >>"$work/build/sdl2.log" 2>&1 ||
  { tail -n 40 "$work/build/sdl2.log" >&2; exit 1; }
phase_end "SDL2"

# Installed config files name the staging folder; they must name the final one.
grep -rlI --null "$stage" "$stage" | xargs -0 -r sed -i "s|$stage|$prefix|g"
printf '%s\n' "${sources[@]}" >"$stage/.complete"
mv -T "$stage" "$prefix"
for f in "${expected[@]}"; do
  [ -s "$prefix/$f" ] || { log "missing after the build: $f"; exit 1; }
done

log "built $prefix in $((SECONDS - total_start)) s:"
printf '%s\n' "${timings[@]}" >&2
echo "$prefix"
