# Sourced by scripts/web.sh and bench/compare.sh: the browser test's npm packages
# (puppeteer-core, pngjs), installed once per lock file into a cache folder.
#   modules=$(vk_web_test_modules)     the node_modules folder
vk_web_test_modules() {
  local here lock dir
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  lock="$here/tests/web/package-lock.json"
  dir="${XDG_CACHE_HOME:-$HOME/.cache}/vorrantekalmire/web-test-$(sha256sum "$lock" | cut -c1-16)"
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$here/tests/web/package.json" "$lock" "$dir/"
    # The system's Chromium is the browser: none is downloaded.
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2) || return 1
    touch "$dir/.complete"
  fi
  echo "$dir/node_modules"
}
