#!/usr/bin/env bash
# The browser build's zip, built with warnings as errors, and played in headless
# Chromium from a local server: the title (pixel for pixel the desktop build's),
# the page's manners, a match, fullscreen, the seed of each page load, damaged
# pictures, and Escape ending the program with the page saying so; a lost
# WebGL context given back; the same play test in Firefox and WebKit; and the
# page as a phone or a tablet played by touch.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/web.sh --test
