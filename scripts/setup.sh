#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian 12 packages the build needs, only those that are missing. Run as root.
# umockdev: the usb tests put a virtual adapter chip under the real libusb and libftdi1.
# qt6-translations-l10n: the toolkit's own texts (Yes/No, file dialogs) in the chosen language.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config git
          libftdi1-dev libusb-1.0-0-dev libcli11-dev nlohmann-json3-dev
          libpcsclite-dev pcscd vsmartcard-vpcd
          googletest libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-translations-l10n libgl-dev fonts-dejavu-core libicu-dev
          llvm lld python3 clang-format-14 help2man
          umockdev libumockdev-dev)
# The sanitizer and fuzz jobs of CI also need clang's runtime; its package check, lintian and
# desktop-file-validate.
if [[ "${1:-}" == "--ci" ]]; then packages+=(clang-14 libclang-rt-14-dev lintian desktop-file-utils); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages: ${missing[*]}; run as root (or: sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
