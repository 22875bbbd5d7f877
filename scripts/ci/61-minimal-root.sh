#!/usr/bin/env bash
# The .deb on a player's smallest Debian system: a root with only the essential
# packages and apt (scripts/lib/minimal-root.sh, cached), where apt installs the
# package without recommends, and where the game is then played under Xvfb. The
# root has no X libraries, no libGL and no Mesa of its own, so this proves that the
# package's dependencies bring everything the game opens at run time; the game's
# mapped files are checked to come from the root, Mesa's driver among them.
# Needs root (chroot, mounts). Prints where its time went.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VK_PACKAGE_BUILD_DIR:-build-packages}
source scripts/lib/laps.sh
say() { echo "::: minimal root: $*"; }
[ "$(id -u)" -eq 0 ] || { echo "this stage needs root (chroot, mounts)" >&2; exit 1; }

bash scripts/setup-debian.sh
bash scripts/setup-debian.sh --only dpkg-dev mmdebstrap
vk_lap "setup"

source scripts/lib/packages.sh
vk_build_packages "$build"
vk_lap "build and cpack"

minroot_tar=$(bash scripts/lib/minimal-root.sh)
vk_lap "the minimal root (cached)"

cache="${VK_MINROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorrantekalmire}"
# The packages apt fetches for the game, kept between runs as apt's own cache.
archives="$cache/minimal-root-archives"
mkdir -p "$archives/partial"
scratch=$(mktemp -d)
source scripts/lib/xvfb.sh
trap 'vk_stop_xvfb; rm -rf "$scratch"' EXIT
r=$scratch/root
mkdir "$r"
tar -xf "$minroot_tar" -C "$r"
cp /etc/resolv.conf "$r/etc/resolv.conf"
cp "$deb" "$r/tmp/"
# Whatever it runs, in a mount namespace of its own, so that no mount outlives it.
in_root() {
  unshare --mount --propagation private sh -c '
    root=$1 archives=$2; shift 2
    mount -t proc proc "$root/proc" &&
    mount --bind "$archives" "$root/var/cache/apt/archives" &&
    exec chroot "$root" "$@"' sh "$r" "$archives" "$@"
}
for lib in libGL.so.1 libGLX_mesa.so.0 libSDL2-2.0.so.0; do
  if [ -n "$(find "$r" -name "$lib" -print -quit)" ]; then
    echo "the minimal root already holds $lib: it proves nothing" >&2
    exit 1
  fi
done
say "$(tar -tf "$minroot_tar" ./var/lib/dpkg/info/ | grep -c '\.list$') packages before the game"
vk_lap "unpack"

export DEBIAN_FRONTEND=noninteractive
in_root apt-get -qq update
# A root thrown away after the check: dpkg need not sync every file it writes.
in_root apt-get install -y -qq --no-install-recommends -o Dpkg::Options::=--force-unsafe-io \
  "/tmp/$(basename "$deb")" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; exit 1; }
in_root apt-get -qq autoclean
say "apt brought $(grep -c '^Setting up' "$scratch/apt.log") packages with the game:"
sed -n 's/^Setting up \([^ ]*\) .*/\1/p' "$scratch/apt.log" | sort | tr '\n' ' ' | fold -s -w 96 | sed 's/^/    /'
echo
vk_lap "apt install (no recommends)"

# The game started in the root, its mapped files sampled while it runs.
maps=$scratch/maps.txt
cat >"$scratch/start-in-root" <<LAUNCHER
#!/bin/sh
( while kill -0 \$\$ 2>/dev/null; do
    cat /proc/\$\$/maps >"$maps.new" 2>/dev/null && mv "$maps.new" "$maps"; sleep 0.1
  done ) >/dev/null 2>&1 &
exec unshare --mount --propagation private sh -c 'mount -t proc proc "\$0/proc" &&
  mount --bind /tmp/.X11-unix "\$0/tmp/.X11-unix" && exec chroot "\$0" /usr/games/vorrantekalmire' "$r"
LAUNCHER
chmod +x "$scratch/start-in-root"
mkdir -p "$r/tmp/.X11-unix"
vk_start_xvfb
trap 'vk_stop_xvfb; rm -rf "$scratch"' EXIT # vk_start_xvfb sets a trap of its own
"$check" "$scratch/start-in-root" /

# Every file the game had mapped lies in the root: libGL, its GLX vendor library
# and Mesa's driver came with the package's dependencies, not from this machine.
[ -s "$maps" ] || { echo "no map of the game's memory was sampled" >&2; exit 1; }
files=$(awk '$6 ~ /^\// { print $6 }' "$maps" | sort -u)
outside=$(grep -v "^$r/" <<<"$files" | grep -v '^/dev/\|^/memfd:\|^/SYSV' || true)
if [ -n "$outside" ]; then
  echo "the game in the root mapped files from outside it:" >&2
  echo "$outside" >&2
  exit 1
fi
for want in /usr/games/vorrantekalmire '/libGL\.so' '/libGLX_mesa\.so' '/dri/[a-z_]*_dri\.so'; do
  grep -q "^$r[^ ]*$want" <<<"$files" || { echo "the game in the root did not map $want" >&2; exit 1; }
done
say "the game in the root mapped $(grep -c . <<<"$files") files, all its own:"
grep -E 'libGL|libGLX|_dri\.so|libSDL2|libLLVM' <<<"$files" | sed "s|^$r|    |"
vk_lap "play it in the root"

vk_laps
