#!/usr/bin/env bash
# The packages: builds the .deb and the tarball, checks that the .deb depends on
# libgl1, validates the desktop entry, the metainfo, the manual page and the
# changelog, runs lintian (no errors allowed), installs the .deb
# for real and plays the installed game under Xvfb from /, removes and purges it and
# checks that nothing is left; then unpacks the tarball into a scratch prefix, plays
# that copy, moves it and plays it again through a symlink. Prints where its time went.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VK_PACKAGE_BUILD_DIR:-build-packages}
source scripts/lib/laps.sh
say() { echo "::: packages: $*"; }

bash scripts/setup-debian.sh
bash scripts/setup-debian.sh --only dpkg-dev lintian desktop-file-utils appstream man-db groff-base
vk_lap "setup"

if dpkg-query -W -f='${db:Status-Status}' vorrantekalmire 2>/dev/null | grep -qv not-installed; then
  echo "vorrantekalmire is installed already; this stage installs and removes it itself" >&2
  exit 1
fi

scratch=$(mktemp -d)
installed_by_us=""
cleanup() {
  if [ -n "$installed_by_us" ]; then
    dpkg --purge vorrantekalmire >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
source scripts/lib/xvfb.sh
vk_start_xvfb
trap 'cleanup; vk_stop_xvfb' EXIT

# ---- build -------------------------------------------------------------------
source scripts/lib/packages.sh
vk_build_packages "$build"
vk_lap "build and cpack"
version=$(dpkg-deb -f "$deb" Version)
say "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
say "$(basename "$tarball"): $(stat -c %s "$tarball") bytes"
say "depends: $(dpkg-deb -f "$deb" Depends)"
case "$(basename "$deb")" in *"_${version}_"*) ;; *) echo "version $version not in the name" >&2; exit 1 ;; esac
# SDL opens libGL at run time: shlibdeps cannot see it, the package must name it.
case ", $(dpkg-deb -f "$deb" Depends), " in
  *", libgl1, "* | *", libgl1 ("*) ;;
  *) echo "the package does not depend on libgl1" >&2; exit 1 ;;
esac
# The mixer is linked: shlibdeps must have found its library.
case ", $(dpkg-deb -f "$deb" Depends), " in
  *", libsdl2-mixer-2.0-0"*) ;;
  *) echo "the package does not depend on SDL2_mixer's library" >&2; exit 1 ;;
esac

# ---- validate ----------------------------------------------------------------
desktop-file-validate packaging/linux/vorrantekalmire.desktop
appstreamcli validate --no-net "$build"/packaging/*.metainfo.xml
for warnings in "$(groff -man -ww -z "$build/packaging/vorrantekalmire.6" 2>&1)" \
                "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$build/packaging/vorrantekalmire.6" 2>&1 >/dev/null)"; do
  if [ -n "$warnings" ]; then
    echo "the manual page draws warnings:" >&2
    echo "$warnings" >&2
    exit 1
  fi
done
# The Debian changelog parses, and its newest entry is the package's version.
[ "$(dpkg-parsechangelog -l "$build/packaging/changelog" -S Version)" = "$version" ] ||
  { echo "the changelog's newest entry is not $version" >&2; exit 1; }
cmake --build "$build" --target release-notes >/dev/null
grep -q '<project_license>Zlib</project_license>' "$build"/packaging/*.metainfo.xml
lintian_out="$scratch/lintian.txt"
if ! lintian --fail-on error --display-info "$deb" >"$lintian_out" 2>&1; then
  cat "$lintian_out"
  echo "lintian found errors" >&2
  exit 1
fi
tags=$(grep -v "running with root privileges" "$lintian_out" || true)
say "lintian (no errors): ${tags:-no tags at all}"
[ -z "$tags" ] || echo "$tags" | sed 's/^/    /'
vk_lap "validate"

# ---- the .deb, installed for real ------------------------------------------------
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" >/dev/null
installed_by_us=1
dpkg-query -L vorrantekalmire | sort >"$scratch/files.txt"
for f in /usr/games/vorrantekalmire /usr/share/vorrantekalmire/gfx/player.png \
         /usr/share/vorrantekalmire/sfx/ice.wav /usr/share/vorrantekalmire/sfx/music.ogg \
         /usr/share/applications/vorrantekalmire.desktop /usr/share/man/man6/vorrantekalmire.6.gz \
         /usr/share/icons/hicolor/32x32/apps/vorrantekalmire.png \
         /usr/share/icons/hicolor/256x256/apps/vorrantekalmire.png \
         /usr/share/doc/vorrantekalmire/copyright /usr/share/doc/vorrantekalmire/changelog.gz; do
  [ -f "$f" ] || { echo "the package did not install $f" >&2; exit 1; }
done
ls /usr/share/metainfo/*vorrantekalmire.metainfo.xml >/dev/null
desktop-file-validate /usr/share/applications/vorrantekalmire.desktop
[ "$(man -w 6 vorrantekalmire)" = /usr/share/man/man6/vorrantekalmire.6.gz ]
say "installed: $(grep -c . "$scratch/files.txt") paths"
"$check" /usr/games/vorrantekalmire /
vk_lap "install .deb and play it"

apt-get -o DPkg::Lock::Timeout=600 remove -y -qq vorrantekalmire >/dev/null
# A local package has no archive entry apt could purge by name once it is removed; dpkg
# purges what may be left (it owns no configuration files, so nothing should be).
if dpkg-query -W -f='${db:Status-Status}' vorrantekalmire 2>/dev/null | grep -q config-files; then
  apt-get -o DPkg::Lock::Timeout=600 purge -y -qq vorrantekalmire >/dev/null
fi
dpkg --purge vorrantekalmire >/dev/null 2>&1
installed_by_us=""
if dpkg-query -W -f='${db:Status-Status}' vorrantekalmire 2>/dev/null | grep -qv not-installed; then
  echo "vorrantekalmire is still known to dpkg after purge" >&2
  exit 1
fi
left=0
while read -r path; do
  # Shared directories (/usr/share/icons/hicolor/...) stay; nothing of ours may.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [[ "$path" == *vorrantekalmire* ]]; }; then
    echo "left behind: $path" >&2
    left=1
  fi
done <"$scratch/files.txt"
[ "$left" -eq 0 ]
say "removed and purged: nothing left"
vk_lap "remove and purge"

# ---- the tarball, unpacked elsewhere -----------------------------------------
mkdir -p "$scratch/unpacked" "$scratch/moved" "$scratch/bin"
tar -xzf "$tarball" -C "$scratch/unpacked"
prefix=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d)
[ -x "$prefix/games/vorrantekalmire" ] && [ -d "$prefix/share/vorrantekalmire/gfx" ] &&
  [ -d "$prefix/share/vorrantekalmire/sfx" ]
# The licence travels in the tarball, whole, in the copyright file as in the .deb.
diff <(tail -n +3 LICENSE) <(tac "$prefix/share/doc/vorrantekalmire/copyright" | sed '/^License: Zlib$/q' |
  tac | tail -n +2 | sed 's/^ //; s/^\.$//') || { echo "the tarball lacks the licence" >&2; exit 1; }
"$check" "$prefix/games/vorrantekalmire" /
# Moved again, then started through a symlink from yet another directory.
mv "$prefix" "$scratch/moved/prefix"
ln -s "$scratch/moved/prefix/games/vorrantekalmire" "$scratch/bin/vorrantekalmire"
"$check" "$scratch/bin/vorrantekalmire" "$scratch"
vk_lap "tarball: unpack, move, symlink"

vk_laps
