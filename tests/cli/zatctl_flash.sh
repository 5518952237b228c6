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
    expect_err '^zatctl: ERROR OPEN INPUT FILE /nowhere/fw\.kfw \(No such file or directory\)$'
    # No regular file, or too large: refused with the reason, before the reader is asked.
    mkfifo "$WORK/fifo.kfw"
    truncate -s 17M "$WORK/huge.kfw"
    run timeout 10 "$ZATCTL" --demo flash "$WORK/fifo.kfw"
    expect_rc 11
    expect_err "^zatctl: ERROR OPEN INPUT FILE $WORK/fifo\.kfw \(not a regular file \(a FIFO or a device\)\)$"
    run timeout 10 "$ZATCTL" --demo flash "$WORK/huge.kfw"
    expect_rc 11
    expect_err "^zatctl: ERROR OPEN INPUT FILE $WORK/huge\.kfw \(larger than 16 MiB\)$" ;;
  late_finish)
    # Every block goes through, but the finish's reply comes after the time-out: one outcome,
    # told once on standard error; no completed upgrade on standard output.
    head -c 3000 /dev/urandom >"$WORK/fw.kfw"
    mkfifo "$WORK/hold"
    "$PTY_READER" --finish-delay 400 <"$WORK/hold" >"$WORK/pty" &
    exec 3>"$WORK/hold"  # the reader serves while this stays open
    for _ in $(seq 100); do [ -s "$WORK/pty" ] && break; sleep 0.05; done
    pty=$(head -n 1 "$WORK/pty")
    [ -n "$pty" ] || die "the virtual reader did not start"
    run timeout 20 "$ZATCTL" --port "$pty" --timeout 100 flash "$WORK/fw.kfw"
    exec 3>&-
    wait
    expect_rc 5
    expect_no_out 'complited|sent 6 blocks'
    expect_err '^zatctl: all 6 blocks of fw\.kfw were sent, but the finish request failed: no reply from the reader within 100 ms'
    [ "$(wc -l <"$WORK/err")" -eq 1 ] || { show; die "more than one message on standard error"; } ;;
  *) die "no case '$CASE'" ;;
esac
