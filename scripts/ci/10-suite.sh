#!/usr/bin/env bash
# The whole test suite, warnings as errors (the README's test command).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/test.sh
