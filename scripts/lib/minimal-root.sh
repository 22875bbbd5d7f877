#!/usr/bin/env bash
# Builds (or takes from the cache) a minimal Debian root: only the essential packages
# and apt, made by mmdebstrap from the Debian archive for this system's release and
# architecture, with apt's package lists kept. Prints the path of its tarball on
# stdout (progress goes to stderr). The tarball is keyed by this file and the
# mmdebstrap version, so changing the recipe makes it anew; a lock keeps two runs
# apart, and the tarball appears under its final name only once complete. Needs root.
#   bash scripts/lib/minimal-root.sh
# VK_MINROOT_CACHE overrides the cache folder.
set -euo pipefail
log() { echo "minimal-root: $*" >&2; }

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
arch=$(dpkg --print-architecture)
[ -n "$suite" ] || { log "no VERSION_CODENAME in /etc/os-release"; exit 1; }
# The recipe: what a player's smallest Debian system has before the game comes.
recipe=(mmdebstrap --mode=root --variant=apt --architectures="$arch" --skip=cleanup/apt/lists
  --aptopt='Acquire::Retries "3"' "$suite")

cache="${VK_MINROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorrantekalmire}"
mkdir -p "$cache"
key=$( { cat "$0"; printf '%s\n' "${recipe[@]}"; mmdebstrap --version; } | sha256sum | cut -c1-16)
tarball="$cache/minimal-root-$suite-$arch-$key.tar"

if [ -s "$tarball" ]; then
  log "cached: $tarball"
  echo "$tarball"
  exit 0
fi
exec 9>"$tarball.lock"
log "waiting for the lock on $tarball"
flock 9
if [ -s "$tarball" ]; then
  log "made by another run: $tarball"
  echo "$tarball"
  exit 0
fi
start=$SECONDS
partial=$(mktemp "$cache/.minimal-root-$key.XXXXXX.tar")
trap 'rm -f "$partial"' EXIT
log "making it: ${recipe[*]}"
"${recipe[@]}" "$partial" >&2
mv "$partial" "$tarball"
log "made $tarball ($(du -h "$tarball" | cut -f1)) in $((SECONDS - start)) s"
echo "$tarball"
