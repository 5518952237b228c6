#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatctl readers and zatctl card on the real PC/SC stack: a pcscd of our own with two vpcd
# readers ("ZAT Test PCD 00 00" on port 40000, "... 00 01" on 40001) and virtual cards (VPCD_CARD).
# Exits 77 (skipped) where the service cannot start.
. "$(dirname "$0")/lib.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ -x /usr/sbin/pcscd ] || skip "pcscd is not installed (scripts/setup.sh installs it)"
[ -r /usr/lib/pcsc/drivers/serial/libifdvpcd.so ] || skip "vsmartcard-vpcd is not installed"
[ "$(id -u)" -eq 0 ] || skip "pcscd needs root to create /run/pcscd"
if [ -e /run/pcscd/pcscd.pid ]; then
  # A pid file left by a pcscd that was killed is removed; a live one is another service.
  kill -0 "$(cat /run/pcscd/pcscd.pid)" 2>/dev/null && skip "another pcscd runs (/run/pcscd/pcscd.pid)"
  rm -f /run/pcscd/pcscd.pid /run/pcscd/pcscd.comm
fi

mkdir -p "$WORK/conf"
printf 'FRIENDLYNAME "ZAT Test PCD"\nDEVICENAME /dev/null:0x9C40\nLIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID 0x9C40\n' \
  >"$WORK/conf/vpcd"
/usr/sbin/pcscd --foreground --config "$WORK/conf" >"$WORK/pcscd.log" 2>&1 &
PCSCD=$!
trap 'kill $PCSCD 2>/dev/null; wait $PCSCD 2>/dev/null; rm -rf "$WORK"' EXIT
NOLIB="$WORK/no-libDTK40.so"  # no DT-K40 library: PC/SC readers only
for _ in $(seq 100); do
  "$ZATCTL" readers --library "$NOLIB" 2>/dev/null | grep -q 'ZAT Test PCD 00 01' && break
  sleep 0.05
done

# lay NAME PORT KIND NUMBER: a card on the reader of that port, until lift NAME; its blocks 8 to
# 11 are then lines 2 to 5 of $WORK/NAME.
lay() {
  "$VPCD_CARD" "$2" "$3" "$4" "$WORK/$1.lift" >"$WORK/$1" 2>&1 &
  eval "CARD_$1=$!"
  for _ in $(seq 100); do grep -q ready "$WORK/$1" && return 0; sleep 0.05; done
  die "the virtual card did not connect: $(cat "$WORK/$1")"
}
lift() {
  touch "$WORK/$1.lift"
  eval "wait \$CARD_$1"
}
trailer() { sed -n 5p "$WORK/$1"; }

run "$ZATCTL" --demo read --json -o "$WORK/c.json"
case "$CASE" in
  readers)
    run "$ZATCTL" readers --library "$NOLIB"
    expect_rc 0
    expect_exact "$WORK/out" "0  ZAT Test PCD 00 00
1  ZAT Test PCD 00 01
" ;;
  card_by_index)
    # Cards on both readers; only the chosen one is written.
    lay first 40000 blank 0x11
    lay second 40001 blank 0x22
    run "$ZATCTL" card --config "$WORK/c.json" --library "$NOLIB" --reader 1 --count 1
    expect_rc 0
    expect_out '^ZAT Test PCD 00 01$'
    expect_out '^Waiting on reader: ZAT Test PCD 00 01$'
    expect_out '^card C3 00 00 22: Technological card created successfully !$'
    lift first
    lift second
    [ "$(trailer second)" = "48454C4D49587877886948656C4D6978" ] || die "second card: $(cat "$WORK/second")"
    [ "$(trailer first)" = "FFFFFFFFFFFFFF078069FFFFFFFFFFFF" ] || die "the other card changed: $(cat "$WORK/first")" ;;
  card_by_name_foreign)
    lay card 40000 foreign 0x33
    run "$ZATCTL" card --config "$WORK/c.json" --library "$NOLIB" --reader "ZAT Test PCD 00 00" --count 1
    expect_rc 17
    expect_out '^card C3 00 00 33: ERROR\. Need clear or old technological card !$'
    lift card ;;
  not_mifare)
    lay card 40000 other 0
    run "$ZATCTL" card --config "$WORK/c.json" --library "$NOLIB" --count 1
    expect_rc 17
    expect_out ': ERROR\. This is not a MIFARE Classic 1K card !$'
    lift card ;;
  unknown_reader)
    run "$ZATCTL" card --config "$WORK/c.json" --library "$NOLIB" --reader 7 --count 1
    expect_rc 10
    expect_err "no desktop reader 7 \(see 'zatctl readers'\)" ;;
  *) die "no case '$CASE'" ;;
esac
