#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatctl station: reader after reader from one template, logged line by line.
. "$(dirname "$0")/lib.sh"

# wait_lines FILE N: waits (up to 10 s) until FILE has at least N lines.
wait_lines() {
  for _ in $(seq 200); do
    [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.05
  done
  cat "$1" 2>/dev/null
  die "$1 did not reach $2 lines"
}

HEADER='time,interface,serial,name,firmware,address,result,reason'

case $CASE in
  demo_units)
    # Three virtual readers, one after the other: addresses count up from the start, each line is
    # printed and logged.
    run "$ZATCTL" --demo read --json -o "$WORK/t.json"
    run "$ZATCTL" --demo station "$WORK/t.json" --address-start 10 --demo-units 3 --log "$WORK/l.csv"
    expect_rc 0
    expect_out '0721-23-01001  "demo unit 1"  address 10  done$'
    expect_out '0721-23-01003  "demo unit 3"  address 12  done$'
    expect_out '^station: 3 done, 0 failed, 0 skipped; log '
    [ "$(head -n1 "$WORK/l.csv")" = "$HEADER" ] || die "no header"
    sed -n 2,4p "$WORK/l.csv" | cut -d, -f2,3,4,6,7 >"$WORK/cols"
    expect_exact "$WORK/cols" 'LNK-U01 (050-10-012349),0721-23-01001,demo unit 1,10,done
LNK-U01 (050-10-012349),0721-23-01002,demo unit 2,11,done
LNK-U01 (050-10-012349),0721-23-01003,demo unit 3,12,done
'
    # Again on the same log: the readers were done in this run and are skipped...
    run "$ZATCTL" --demo station "$WORK/t.json" --demo-units 2 --log "$WORK/l.csv"
    expect_rc 0
    expect_out 'skipped: done before in this run \(address 10\)$'
    expect_out '^station: 0 done, 0 failed, 2 skipped'
    # ... unless asked, and then each keeps its address; firmware goes first.
    head -c 1300 /dev/zero >"$WORK/fw.kfw"
    run "$ZATCTL" --demo station "$WORK/t.json" --again --firmware "$WORK/fw.kfw" --demo-units 1 --log "$WORK/l.csv"
    expect_rc 0
    expect_out '"demo unit 1"  address 10  done$'
    tail -n1 "$WORK/l.csv" | grep -q ',0721-23-01001,demo unit 1,fw.kfw,10,done,$' || die "firmware not logged" ;;
  pty_reader)
    # A reader behind a pseudo-terminal; a template that may change only two fields.
    start_pty_reader R --name PTY-A --serial 555
    run "$ZATCTL" --port "$R" read --json -o "$WORK/t.json"
    sed -i 's/"KeyWaitTime": 10/"KeyWaitTime": 13/; s/"FirstBit": 0/"FirstBit": 4/' "$WORK/t.json"
    run "$ZATCTL" --port "$R" station "$WORK/t.json" --fields KeyWaitTime --address-start 33 --count 1 \
      --log "$WORK/l.csv"
    expect_rc 0
    expect_out '0721-23-00555  "PTY-A"  address 33  done$'
    grep -q "^[0-9TZ:-]*,$R,0721-23-00555,PTY-A,,33,done,\$" "$WORK/l.csv" || { cat "$WORK/l.csv"; die "log line"; }
    run "$ZATCTL" --port "$R" read
    expect_out '^  ReaderAddress +33 '
    expect_out '^  KeyWaitTime +13 '
    expect_out '^  FirstBit +0 ' ;;
  pty_not_taken_then_ctrl_c)
    # A reader that keeps its old address: the unit fails with the reason, the station waits for
    # the next one; Ctrl-C ends the run with its summary.
    start_pty_reader R --keep-bytes 44
    run "$ZATCTL" --port "$R" read --json -o "$WORK/t.json"
    "$ZATCTL" --port "$R" station "$WORK/t.json" --address-start 9 --log "$WORK/l.csv" >"$WORK/out" 2>"$WORK/err" &
    pid=$!
    wait_lines "$WORK/l.csv" 2
    kill -INT $pid
    wait $pid
    RC=$?
    expect_rc 0
    expect_out 'address 9  failed: verifying: the reader did not take ReaderAddress$'
    expect_out '^station: 0 done, 1 failed, 0 skipped' ;;
  kill_between_units)
    # Killed outright: every line logged before is there whole, and a new run on the log knows
    # those readers.
    run "$ZATCTL" --demo read --json -o "$WORK/t.json"
    "$ZATCTL" --demo station "$WORK/t.json" --address-start 1 --demo-units 100 --log "$WORK/l.csv" >/dev/null 2>&1 &
    pid=$!
    wait_lines "$WORK/l.csv" 4
    kill -KILL $pid
    wait $pid 2>/dev/null
    n=$(($(wc -l <"$WORK/l.csv") - 1))
    [ "$(tail -c1 "$WORK/l.csv" | od -An -c | tr -d ' ')" = '\n' ] || die "the last line is torn"
    i=0
    tail -n +2 "$WORK/l.csv" | while IFS=, read -r _ _ serial _ _ address result _; do
      i=$((i + 1))
      [ "$serial" = "0721-23-0$((1000 + i))" ] && [ "$address" = "$i" ] && [ "$result" = done ] ||
        die "line $i: $serial $address $result"
    done || exit 1
    run "$ZATCTL" --demo station "$WORK/t.json" --address-start 1 --demo-units 2 --log "$WORK/l.csv"
    expect_rc 0
    expect_out 'skipped: done before in this run \(address 1\)$'
    [ "$(($(wc -l <"$WORK/l.csv") - 1))" -eq $((n + 2)) ] || die "two lines expected after $n" ;;
  bad_arguments)
    run "$ZATCTL" --demo read --json -o "$WORK/t.json"
    printf 'serial\n' >"$WORK/other.csv"
    run "$ZATCTL" --demo station "$WORK/t.json" --log "$WORK/other.csv" --demo-units 1
    expect_rc 11
    expect_err 'is not a station log'
    expect_exact "$WORK/other.csv" 'serial
'
    run "$ZATCTL" --demo station "$WORK/t.json" --fields KeyWaitTime,Colour --log "$WORK/l.csv"
    expect_rc 11
    expect_err 'no field named Colour'
    run "$ZATCTL" --demo station "$WORK/t.json" --address-start 121
    expect_rc 14
    run "$ZATCTL" --demo station "$WORK/missing.json"
    expect_rc 11 ;;
  *) die "unknown case $CASE" ;;
esac
