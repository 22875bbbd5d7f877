#!/usr/bin/env bash
# The Windows zip, cross-built with warnings as errors, and its smoke test under
# Wine: window, title screen (against the suite's Linux build), a match, Escape.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/windows.sh --smoke
