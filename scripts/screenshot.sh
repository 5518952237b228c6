#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders the demo window, connected and read, and its dialogs offscreen into docs/: in English,
# then the main window once more in Russian.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p docs
exe=build/default/bin/zatconfig
settings=build/default/bin/zatconfig.set
export QT_QPA_PLATFORM=offscreen
printf '[COMMON]\nLANGUAGE=1033\n' > "$settings"
"$exe" --demo --screenshot docs/zatconfig-demo.png --screenshot-dialogs docs
printf '[COMMON]\nLANGUAGE=1049\n' > "$settings"
"$exe" --demo --screenshot docs/zatconfig-demo-ru.png
rm -f "$settings"
ls docs/*.png
