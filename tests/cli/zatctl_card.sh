#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatctl card: the simulated desktop reader in the demo, the stand-in driver libraries
# (DTK40_FAKE, DTK40_PARTIAL) otherwise.
. "$(dirname "$0")/lib.sh"

case "$CASE" in
  demo)
    run "$ZATCTL" --demo card --count 1
    expect_rc 0
    expect_exact "$WORK/out" "DT-K40 No.8107204321
Configuration from ZAT-10 virtual S/N 0721-23-12345
Waiting on reader: DT-K40 No.8107204321
$(sed -n 4p "$WORK/out")
card C3 00 00 01: Technological card created successfully !
" ;;
  demo_readers)
    # The demo lists its simulated DT-K40 and nothing of the machine.
    run "$ZATCTL" --demo readers
    expect_rc 0
    expect_exact "$WORK/out" "0  DT-K40 No.8107204321
" ;;
  foreign)
    # A card with foreign keys is refused, and that is a failure of the command.
    run "$ZATCTL" --demo card --count 2 --demo-card foreign
    expect_rc 17
    expect_out '^card C3 00 00 01: ERROR\. Need clear or old technological card !$'
    expect_out '^card C3 00 00 02: ERROR\. Need clear' ;;
  written_before)
    run "$ZATCTL" --demo card --count 1 --demo-card written
    expect_rc 0
    expect_out '^card C3 00 00 01: Technological card created successfully !$' ;;
  interrupt)
    # Ctrl-C ends the waiting; the cards written so far count, the exit code is 0.
    "$ZATCTL" --demo card >"$WORK/out" 2>"$WORK/err" &
    pid=$!
    sleep 2
    kill -INT "$pid"
    wait "$pid"
    RC=$?
    expect_rc 0
    expect_out 'created successfully' ;;
  file_and_library)
    run "$ZATCTL" --demo read --json -o "$WORK/c.json"
    expect_rc 0
    run "$ZATCTL" card --config "$WORK/c.json" --library "$DTK40_FAKE" --count 1
    expect_rc 0
    expect_out '^DT-K41 No\.8412345678$'
    expect_out '^Configuration from .*c\.json$'
    expect_out '^card 04 11 22 33 44 55 66: Technological card created successfully !$' ;;
  library_incomplete)
    run "$ZATCTL" --demo read --json -o "$WORK/c.json"
    run "$ZATCTL" card --config "$WORK/c.json" --library "$DTK40_PARTIAL"
    expect_rc 10
    expect_err 'lacks MfcWriteBlock, HaltA'
    expect_err '^zatctl: No Desktop found$' ;;
  bad_file)
    run "$ZATCTL" --demo read --json -o "$WORK/c.json"
    sed -i 's/"FirstBit": 0/"FirstBit": 99/' "$WORK/c.json"
    run "$ZATCTL" --demo card --config "$WORK/c.json" --count 1
    expect_rc 11 ;;
  *) die "no case '$CASE'" ;;
esac
