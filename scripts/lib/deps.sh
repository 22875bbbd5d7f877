# Sourced by the dependency builds (windows-deps.sh, web-deps.sh), which build the
# static libraries the game links from Debian's own source packages into a cached
# prefix keyed by what they depend on. Progress goes to stderr; the prefix alone
# goes to stdout.
#   vk_deps_start LABEL KEY     the cached prefix: printed, and the script exits, when
#                               it is complete; else under a lock, a staging folder
#                               ($stage, in $work) to build into
#   vk_fetch_sources DEST "name pinned-version" ...
#                               each source package unpacked into DEST/<name>; a pin
#                               that is no longer served gives way to the version that is
#   vk_step NAME LOG CMD...     a build step, its output in LOG, shown when it fails
#   vk_deps_finish              the staging folder moved to its final name and printed
# The caller sets `cache` (the folder of prefixes); `sources` (the pins, written
# into the prefix) and `expected` (what a complete prefix holds) are the same for
# every target, and set here.

# The libraries every target links: Debian's source package and its pinned version.
sources=(
  "zlib 1:1.2.13.dfsg-1"
  "libpng1.6 1.6.39-2+deb12u5"
  "libsdl2 2.26.5+dfsg-1"
  "libsdl2-mixer 2.6.2+dfsg-2"
)
expected=(
  include/zlib.h include/zconf.h lib/libz.a
  include/png.h lib/libpng16.a
  include/SDL2/SDL.h lib/libSDL2.a lib/cmake/SDL2/SDL2Config.cmake
  include/SDL2/SDL_mixer.h lib/libSDL2_mixer.a lib/cmake/SDL2_mixer/SDL2_mixerConfig.cmake
)
# SDL2_mixer, static, as every target builds it: WAV effects (its own loader)
# and OGG Vorbis music through the stb_vorbis inside it; no codec library of its
# own, none loaded at run time, no external players, no samples, and no WAV as
# music, which the game never plays.
mixer_options=(
  -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_VENDORED=OFF
  -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF
  -DSDL2MIXER_WAVE=OFF -DSDL2MIXER_VORBIS=STB
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF
  -DSDL2MIXER_OPUS=OFF
)

vk_log() { echo "${vk_deps_name:-deps}: $*" >&2; }
vk_lap_prefix=${vk_deps_name:-deps}
vk_lap_fd=2
source "$(dirname "${BASH_SOURCE[0]}")/laps.sh"

vk_deps_complete() {
  local f
  [ -f "$1/.complete" ] || return 1
  for f in "${expected[@]}"; do [ -s "$1/$f" ] || return 1; done
}

vk_deps_start() {
  local label=$1 key=$2
  mkdir -p "$cache"
  prefix="$cache/$label-$key"
  if vk_deps_complete "$prefix"; then
    vk_log "cached: $prefix"
    echo "$prefix"
    exit 0
  fi
  exec 9>"$prefix.lock"
  vk_log "waiting for the lock on $prefix"
  flock 9
  # Another run may have finished it while we waited.
  if vk_deps_complete "$prefix"; then
    vk_log "built by another run: $prefix"
    echo "$prefix"
    exit 0
  fi
  rm -rf "$prefix"
  work=$(mktemp -d "$cache/.$label-$key.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  stage="$work/prefix"
  mkdir -p "$stage/include" "$stage/lib" "$work/src" "$work/build"
  vk_total_start=$SECONDS
}

vk_step() {
  local name=$1 log=$2
  shift 2
  "$@" >>"$log" 2>&1 || { vk_log "$name failed:"; tail -n 40 "$log" >&2; exit 1; }
}

vk_deps_finish() {
  local f
  # Installed config files name the staging folder; they must name the final one.
  # Both taken literally, whatever characters the cache's path holds.
  grep -rlIF --null -e "$stage" "$stage" |
    VK_FROM=$stage VK_TO=$prefix xargs -0 -r perl -pi -e 's/\Q$ENV{VK_FROM}\E/$ENV{VK_TO}/g'
  printf '%s\n' "${sources[@]}" >"$stage/.complete"
  mv -T "$stage" "$prefix"
  for f in "${expected[@]}"; do
    [ -s "$prefix/$f" ] || { vk_log "missing after the build: $f"; exit 1; }
  done
  vk_log "built $prefix in $((SECONDS - vk_total_start)) s:"
  vk_laps
  echo "$prefix"
}

# Debian's source packages through deb-src twins of the system's own Debian entries,
# in apt state of their own, so that nothing in /etc/apt changes. apt checks the
# files against the signed archive index.

vk_deb_src_entries() { # codename: prints deb-src lines for its deb entries
  local codename=$1 f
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
}

vk_fetch_sources() {
  local dest=$1 codename aptdir entry name version dsc status=0
  shift
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "no VERSION_CODENAME in /etc/os-release" >&2
    return 1
  fi
  aptdir=$(mktemp -d)
  mkdir -p "$aptdir/lists/partial" "$aptdir/parts" "$aptdir/dl" "$dest"
  chmod 755 "$aptdir"
  vk_deb_src_entries "$codename" | sort -u >"$aptdir/sources.list"
  if [ ! -s "$aptdir/sources.list" ]; then
    echo "found no Debian '$codename' entries in /etc/apt to derive deb-src entries from" >&2
    rm -rf "$aptdir"
    return 1
  fi
  echo "deb-src entries: $(wc -l <"$aptdir/sources.list")" >&2
  local apt=(apt-get -q
    -o Dir::Etc::SourceList="$aptdir/sources.list"
    -o Dir::Etc::SourceParts="$aptdir/parts"
    -o Dir::State::Lists="$aptdir/lists"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Get::List-Cleanup=0)
  # apt downloads as its own unprivileged user when run as root.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$aptdir/lists/partial" "$aptdir/dl"
  fi
  "${apt[@]}" -qq update >&2 || status=1
  for entry in "$@"; do
    [ "$status" = 0 ] || break
    name=${entry%% *}
    version=${entry#* }
    if ! (cd "$aptdir/dl" && "${apt[@]}" -qq source --download-only "$name=$version" >&2); then
      echo "$name $version is not served; taking the version that is" >&2
      (cd "$aptdir/dl" && "${apt[@]}" -qq source --download-only "$name" >&2) || { status=1; break; }
    fi
    dsc=$(ls "$aptdir"/dl/"${name}"_*.dsc | head -n1)
    echo "unpacking $(basename "$dsc")" >&2
    dpkg-source --no-check -x "$dsc" "$dest/$name" >/dev/null || status=1
  done
  rm -rf "$aptdir"
  return "$status"
}
