#!/usr/bin/env bash
# Reproducible artefacts: the commit is cloned twice, at two paths of different
# depth (the second with spaces and non-ASCII letters), and scripts/release.sh
# builds every artefact in each, one after the other, the second under another
# umask, time zone and locale. Every file in the two dist/
# folders (the artefacts and SHA256SUMS) must be the same bytes; where one is not,
# the stage fails and shows why: diffoscope when it is installed, else the members
# of the two archives that differ. Prints where its time went.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
say() { echo "::: reproducible: $*"; }
source scripts/lib/laps.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
commit=$(git rev-parse HEAD)
a=$scratch/a/vorrantekalmire
# The second also under a space and a non-ASCII letter, as many home and download
# folders are: every path the build writes into its files and commands must hold.
b="$scratch/zweiter Klon/für Prüfungen/at a deeper path/vorrantekalmire b"
clone() { git clone -q --no-checkout "$root" "$1" && git -C "$1" checkout -q --detach "$commit"; }
(umask 022 && clone "$a")
(umask 077 && clone "$b")

(cd "$a" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 bash scripts/release.sh) >"$scratch/a.log" 2>&1 ||
  { tail -n 60 "$scratch/a.log"; exit 1; }
vk_lap "release.sh, first clone"
(cd "$b" && umask 077 && TZ=Asia/Kolkata LC_ALL=C bash scripts/release.sh) >"$scratch/b.log" 2>&1 ||
  { tail -n 60 "$scratch/b.log"; exit 1; }
vk_lap "release.sh, second clone"

# Why two files differ: an archive's members listed with modes, owners, sizes and
# times, then the members whose contents differ; any other file itself.
members() { # ARCHIVE DEST: unpacks the archive's members into DEST and lists them
  case "$1" in
    *.deb)
      ar tv "$1"
      dpkg-deb --ctrl-tarfile "$1" | tar -tv --full-time
      dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time
      mkdir -p "$2/control" "$2/data"
      dpkg-deb --ctrl-tarfile "$1" | tar -x -C "$2/control"
      dpkg-deb --fsys-tarfile "$1" | tar -x -C "$2/data" ;;
    *.tar.gz)
      echo "gzip header time: $(od -An -t u4 -j 4 -N 4 "$1" | tr -d ' ')"
      tar -tvzf "$1" --full-time
      mkdir -p "$2" && tar -xzf "$1" -C "$2" ;;
    *.zip)
      zipinfo -v "$1" | grep -iv 'offset\|^Archive:' 
      mkdir -p "$2" && unzip -q "$1" -d "$2" ;;
    *) if grep -Iq . "$1"; then cat "$1"; else od -A x -t x1z "$1"; fi ;;
  esac
}
explain() { # FILE-A FILE-B
  if command -v diffoscope >/dev/null; then
    timeout 600 diffoscope --no-progress --text - "$1" "$2" | head -n 300 || true
    return
  fi
  local x=$scratch/explain/a y=$scratch/explain/b
  rm -rf "$scratch/explain"
  members "$1" "$x" >"$scratch/explain.a.txt" 2>&1 || true
  members "$2" "$y" >"$scratch/explain.b.txt" 2>&1 || true
  echo "    the members' listings (- first clone, + second):"
  diff -u "$scratch/explain.a.txt" "$scratch/explain.b.txt" | tail -n +3 | head -n 60 | sed 's/^/    /' || true
  if [ -d "$x" ] && [ -d "$y" ]; then
    echo "    members whose contents differ:"
    diff -rq "$x" "$y" | sed "s|$scratch/explain/||g; s/^/    /" | head -n 40 || true
  fi
}

differ=0
while read -r sum file; do
  size=$(stat -c %s "$a/dist/$file")
  if cmp -s "$a/dist/$file" "$b/dist/$file"; then
    say "$(printf '%-44s %9d bytes  the same  sha256 %s' "$file" "$size" "$sum")"
  else
    say "$file DIFFERS between the two builds:"
    explain "$a/dist/$file" "$b/dist/$file"
    differ=1
  fi
done < <(cd "$a/dist" && LC_ALL=C sha256sum -- *)
if ! diff -q <(cd "$a/dist" && LC_ALL=C ls) <(cd "$b/dist" && LC_ALL=C ls) >/dev/null; then
  echo "the two dist/ folders hold different files:" >&2
  diff <(cd "$a/dist" && LC_ALL=C ls) <(cd "$b/dist" && LC_ALL=C ls) >&2 || true
  differ=1
fi
vk_lap "compare"
vk_laps
[ "$differ" -eq 0 ] || { echo "the artefacts are not reproducible" >&2; exit 1; }
