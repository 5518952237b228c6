#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up, checks the layers and the formatting, builds, and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check-includes
scripts/check-format
scripts/build.sh
ctest --test-dir build/default -j"$(nproc)" --output-on-failure
