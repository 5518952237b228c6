#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatctl flash against the demo's virtual reader.
. "$(dirname "$0")/lib.sh"

case "$CASE" in
  upload)
    # A 3000-byte file is six blocks.
    head -c 3000 /dev/urandom >"$WORK/fw.kfw"
    run "$ZATCTL" --demo flash --run "$WORK/fw.kfw"
    expect_rc 0
    expect_out '^100%  6/6 blocks  2\.9/2\.9 KiB'
    expect_out '^Firmware upgrade complited !$'
    expect_out '^sent 6 blocks \(3000 bytes\) of fw\.kfw in .*, application started$' ;;
  missing_file)
    run "$ZATCTL" --demo flash /nowhere/fw.kfw
    expect_rc 11
    expect_err '^zatctl: ERROR OPEN INPUT FILE /nowhere/fw\.kfw$' ;;
  *) die "no case '$CASE'" ;;
esac
