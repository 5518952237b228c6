#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Configures (once) and builds the default preset into build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/default/CMakeCache.txt ]] || cmake --preset default
cmake --build build/default -j"$(nproc)"
