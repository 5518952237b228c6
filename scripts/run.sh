#!/usr/bin/env bash
# Sets up, builds, and runs the program in its hardware-free demo mode.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
zatctl=build/default/tools/zatctl/zatctl
echo "== zatctl --demo ports"
"$zatctl" --demo ports
echo "== zatctl --demo --trace raw 16   (identification, with the frames on the wire)"
"$zatctl" --demo --trace raw 16
echo "== zatctl --demo read"
"$zatctl" --demo read
