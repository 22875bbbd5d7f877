# Sourced by the package stages (60-packages, 61-minimal-root): builds the .deb and
# the tarball in the build folder given, with the installed-game check beside them,
# and sets deb, tarball and check to their absolute paths. Run from the tree's top.
#   vk_build_packages BUILD_DIR
vk_build_packages() {
  local build=$1
  # Only what the packages and the check need: cpack then skips building everything.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVK_WERROR=ON -DVK_BUILD_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
  cmake --build "$build" -j2 --target vorrantekalmire packaging-files installed_game_check
  rm -f "$build"/vorrantekalmire_*.deb "$build"/vorrantekalmire-*.tar.gz
  # In a UTF-8 locale whatever the caller's: cpack cannot name a non-ASCII build folder otherwise.
  (cd "$build" && LC_ALL=C.UTF-8 cpack -G "DEB;TGZ" >/dev/null)
  local debs=("$build"/vorrantekalmire_*_amd64.deb) tars=("$build"/vorrantekalmire-*-linux-*.tar.gz)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ] || [ ${#tars[@]} -ne 1 ] || [ ! -f "${tars[0]}" ]; then
    echo "expected one .deb and one .tar.gz in $build" >&2
    return 1
  fi
  deb=$(realpath "${debs[0]}")
  tarball=$(realpath "${tars[0]}")
  check=$(realpath "$build/tests/package/installed_game_check")
}
