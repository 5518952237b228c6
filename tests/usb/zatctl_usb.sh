#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatctl against the virtual chip on the real USB stack (USB_RUN plugs the chip in, runs zatctl
# and may pull the chip out on the way).
. "$(dirname "$0")/../cli/lib.sh"

case "$CASE" in
  read)
    run timeout 60 "$USB_RUN" -- "$ZATCTL" read
    expect_rc 0
    expect_out '^Reader  ZAT-10 virtual S/N 0721-23-12345$' ;;
  ports)
    run timeout 60 "$USB_RUN" -- "$ZATCTL" ports
    expect_rc 0
    expect_out 'LNK-U01 \(050-10-012349\)' ;;
  flash_padded)
    # Code, then 0xFF padding: every padding block is a 1031-byte frame through a 128-byte FIFO.
    head -c 1500 /dev/urandom >"$WORK/fw.kfw"
    head -c 2596 /dev/zero | tr '\0' '\377' >>"$WORK/fw.kfw"
    run timeout 60 "$USB_RUN" --fifo 128 -- "$ZATCTL" flash "$WORK/fw.kfw"
    expect_rc 0
    expect_out '^Firmware upgrade complited !$' ;;
  unplug_during_flash)
    # Out after about four blocks: the upload stops with the interface's failure, not a time-out.
    head -c 8192 /dev/zero | tr '\0' '\377' >"$WORK/fw.kfw"
    run timeout 60 "$USB_RUN" --unplug-after 4000 -- "$ZATCTL" flash "$WORK/fw.kfw"
    expect_rc 6
    expect_err 'the interface failed \(adapter unplugged or port gone\)'
    expect_no_out '^Firmware upgrade complited !$' ;;
  unplug_during_write)
    run timeout 60 "$USB_RUN" -- "$ZATCTL" read --json -o "$WORK/reader.json"
    expect_rc 0
    # Opening the reader takes three requests of 7 bytes; the chip goes while the write's own
    # request is on the line, long before the (slow) reader could answer it.
    run timeout 60 "$USB_RUN" --reply-delay 150 --unplug-after 22 -- "$ZATCTL" write "$WORK/reader.json"
    expect_rc 6
    expect_err 'the interface failed \(adapter unplugged or port gone\)' ;;
  *) die "no case '$CASE'" ;;
esac
