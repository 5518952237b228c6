#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatctl and the link, against the demo's virtual reader: listing, raw packets, time-outs,
# choosing the interface.
. "$(dirname "$0")/lib.sh"

case "$CASE" in
  ports)
    run "$ZATCTL" --demo ports
    expect_rc 0
    expect_out '^0  LNK-U01 \(050-10-012349\)  \(USB adapter\)$'
    # The demo lists nothing of the machine's own: no serial port.
    [ "$(wc -l <"$WORK/out")" -eq 1 ] || { show; die "the demo lists more than its adapter"; } ;;
  raw_ident)
    run "$ZATCTL" --demo raw 16
    expect_rc 0
    expect_out '^reply: length 12, command/status 16 \(0x10\), parameter 0$'
    expect_out '^  0000  00 00 00 07 15 39 30 00 00 02 03 00$' ;;
  raw_trace)
    run "$ZATCTL" --demo --trace raw 0x21 --param 0 FF
    expect_err '^> FB 01 00 21 00 FA 0F EF FD$' ;;
  raw_bad_hex)
    run "$ZATCTL" --demo raw 16 0G
    expect_rc 14
    expect_err 'hexadecimal pairs' ;;
  timeout)
    run "$ZATCTL" --demo --timeout 50 raw 0x55
    expect_rc 5
    expect_err 'no reply from the reader within 50 ms' ;;
  unknown_index)
    run "$ZATCTL" --demo --port 7 raw 16
    expect_rc 13
    expect_err 'no interface with index 7' ;;
  unknown_name)
    # The demo opens nothing of the machine's, not even a device path that exists.
    run "$ZATCTL" --demo --port /dev/null read
    expect_rc 13
    run "$ZATCTL" --demo --port /nowhere read
    expect_rc 13 ;;
  usage)
    # Whatever the parser finds wrong, the exit code is the one the help promises.
    for args in "--bogus ports" "--demo --timeout" "--demo --timeout 5000 ports" "--demo raw 300" "--demo frobnicate" ""; do
      # shellcheck disable=SC2086
      run "$ZATCTL" $args
      [ "$RC" -eq 14 ] || { show; die "zatctl $args: exit code $RC, expected 14"; }
    done
    run "$ZATCTL" --help
    expect_rc 0
    expect_out '14 bad arguments'
    run "$ZATCTL" --version
    expect_rc 0
    expect_out '^zatctl [0-9]' ;;
  *) die "no case '$CASE'" ;;
esac
