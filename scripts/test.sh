#!/usr/bin/env bash
# Sets up, builds, and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build/default -j"$(nproc)" --output-on-failure
