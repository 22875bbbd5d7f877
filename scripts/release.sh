#!/usr/bin/env bash
# Builds every artefact of the version set in CMakeLists.txt (project(VERSION)) into
# dist/, from the commit checked out: the .deb and the Linux tarball (cpack), the
# Windows zip (scripts/windows.sh), the browser zip (scripts/web.sh), the source
# tarball (git archive) and SHA256SUMS of them all. Refuses a tree with uncommitted changes, since what it builds must be
# a commit; the artefacts are the same bytes from the same commit wherever it runs
# (CI's stage 75-reproducible builds them twice and compares). Build folders go under
# build-release/, which each run empties first.
#   bash scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
work=$root/build-release

if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  echo "release: the tree has uncommitted changes; a release is built from a commit only:" >&2
  git status --short >&2
  exit 1
fi
# As dpkg-buildpackage does: cpack writes its own files with the modes the umask gives.
umask 022
version=$(sed -n 's/^project(vorrantekalmire VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
commit=$(git rev-parse HEAD)
echo "::: release: vorrantekalmire $version from $commit"

times=()
lap_start=$SECONDS
lap() {
  times+=("$(printf '  %-44s %5d s' "$1" $((SECONDS - lap_start)))")
  lap_start=$SECONDS
}
bash scripts/setup-debian.sh
bash scripts/setup-debian.sh --only dpkg-dev
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"
lap "setup"

# ---- the artefacts: one line each, the file it leaves and the command that builds it
linux_packages() {
  local build=$work/linux
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >"$work/linux-configure.log"
  cmake --build "$build" --target release-notes
  cmake --build "$build" -j2 --target vorrantekalmire packaging-files
  # In a UTF-8 locale whatever the caller's: cpack cannot name a non-ASCII build folder otherwise.
  (cd "$build" && LC_ALL=C.UTF-8 cpack -G "DEB;TGZ" >"$work/cpack.log")
}
artefact() { # FILE COMMAND...: runs the command, then copies the file it made into dist/
  local file=$1
  shift
  echo "::: release: $(basename "$file")"
  "$@"
  cp "$file" "$dist/"
  lap "$(basename "$file")"
}
artefact "$work/linux/vorrantekalmire_${version}_amd64.deb" linux_packages
artefact "$work/linux/vorrantekalmire-${version}-linux-x86_64.tar.gz" true
artefact "$work/windows/vorrantekalmire-${version}-windows-x64.zip" \
  env VK_WIN_BUILD_DIR="$work/windows" bash scripts/windows.sh
artefact "$work/vorrantekalmire-$version.tar.gz" \
  git archive --format=tar.gz --prefix="vorrantekalmire-$version/" -o "$work/vorrantekalmire-$version.tar.gz" "$commit"
artefact "$work/web/vorrantekalmire-${version}-web.zip" \
  env VK_WEB_BUILD_DIR="$work/web" bash scripts/web.sh

(cd "$dist" && LC_ALL=C sha256sum -- $(LC_ALL=C ls) >SHA256SUMS)
echo "::: release: dist/ for $version ($commit)"
while read -r sum file; do
  printf '  %-44s %9d bytes  sha256 %s\n' "$file" "$(stat -c %s "$dist/$file")" "$sum"
done <"$dist/SHA256SUMS"
echo "::: release: where the time went"
printf '%s\n' "${times[@]}"
echo "  total                                        $(printf '%5d' "$SECONDS") s"
