#!/usr/bin/env bash
# Renders the demo window, connected and read, offscreen into docs/zatconfig-demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/default/bin/zatconfig --demo --screenshot docs/zatconfig-demo.png
echo "docs/zatconfig-demo.png"
