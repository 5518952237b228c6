#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatctl read, production, write and reset against the demo's virtual reader.
. "$(dirname "$0")/lib.sh"

case "$CASE" in
  read)
    run "$ZATCTL" --demo read
    expect_rc 0
    expect_out '^Reader  ZAT-10 virtual S/N 0721-23-12345$'
    expect_out '^  ReaderAddress +5 +RS-485 address$'
    # Fields come under their groups' titles.
    expect_out '^Wiegand Format$'
    expect_no_out '^GroupBox' ;;
  production_raw)
    run "$ZATCTL" --demo production --raw
    expect_rc 0
    expect_out '^  0070  71 E0 58 9B 26 11 20 07$' ;;
  read_edit_write)
    run "$ZATCTL" --demo read --json -o "$WORK/c.json"
    expect_rc 0
    sed -i 's/"ReaderAddress": 5/"ReaderAddress": 9/' "$WORK/c.json"
    run "$ZATCTL" --demo write "$WORK/c.json"
    expect_rc 0
    expect_out '^Configuration written to ZAT-10 virtual' ;;
  write_keeps_the_readers_name)
    # A file read from another reader (here: its name changed to READER-A, and a byte zatctl does
    # not know) gives only its fields: the reader keeps its name and unknown bytes.
    run "$ZATCTL" --demo read --json -o "$WORK/c.json"
    sed -i 's/5A41542D3130207669727475616C/5245414445522D41000000000000/; s/"ReaderAddress": 5/"ReaderAddress": 9/' "$WORK/c.json"
    run "$ZATCTL" --demo --trace write "$WORK/c.json"
    expect_rc 0
    expect_out '^Configuration written to ZAT-10 virtual S/N 0721-23-12345, verified$'
    expect_no_out 'READER-A'
    # Cloning takes the file's name as well.
    run "$ZATCTL" --demo write --with-name "$WORK/c.json"
    expect_rc 0
    expect_out '^Configuration written to READER-A S/N 0721-23-12345, verified$' ;;
  pty_write_between_readers)
    # Two readers that keep their state: a file read from A and written to B gives B A's fields
    # but not A's name; the write is read back; --with-name clones the name.
    start_pty_reader A --name READER-A --serial 11111
    start_pty_reader B --name READER-B --serial 22222
    run "$ZATCTL" --port "$A" read --json -o "$WORK/a.json"
    expect_rc 0
    sed -i 's/"ReaderAddress": 5/"ReaderAddress": 9/' "$WORK/a.json"
    run "$ZATCTL" --port "$B" write "$WORK/a.json"
    expect_rc 0
    expect_out '^Configuration written to READER-B S/N 0721-23-22222, verified$'
    run "$ZATCTL" --port "$B" read
    expect_out '^Reader  READER-B S/N 0721-23-22222$'
    expect_out '^  ReaderAddress +9 '
    run "$ZATCTL" --port "$B" write --with-name "$WORK/a.json"
    expect_rc 0
    expect_out '^Configuration written to READER-A S/N 0721-23-22222, verified$' ;;
  pty_write_not_taken)
    # A reader that acknowledges the write but keeps its old FirstBit and ReaderAddress.
    start_pty_reader R --keep-bytes 28,44
    run "$ZATCTL" --port "$R" read --json -o "$WORK/c.json"
    sed -i 's/"ReaderAddress": 5/"ReaderAddress": 9/; s/"FirstBit": 0/"FirstBit": 3/; s/"KeyWaitTime": 10/"KeyWaitTime": 12/' \
      "$WORK/c.json"
    run "$ZATCTL" --port "$R" write "$WORK/c.json"
    expect_rc 18
    expect_err 'did not take: FirstBit, ReaderAddress$'
    expect_no_out 'written'
    # Without the read-back the same write is taken on trust.
    run "$ZATCTL" --port "$R" write --no-verify "$WORK/c.json"
    expect_rc 0
    expect_out '^Configuration written to ZAT-10 virtual S/N 0721-23-12345$' ;;
  pty_diff)
    start_pty_reader R
    run "$ZATCTL" --port "$R" read --json -o "$WORK/c.json"
    run "$ZATCTL" --port "$R" diff "$WORK/c.json"
    expect_rc 0
    [ ! -s "$WORK/out" ] || { show; die "no difference expected"; }
    sed -i 's/"ReaderAddress": 5/"ReaderAddress": 9/; s/"UseParity": true/"UseParity": false/' "$WORK/c.json"
    run "$ZATCTL" --port "$R" diff "$WORK/c.json"
    expect_rc 1
    expect_out $'^UseParity\ton\toff$'
    expect_out $'^ReaderAddress\t5\t9$'
    [ "$(wc -l <"$WORK/out")" -eq 2 ] || { show; die "two lines expected"; }
    # A file that cannot be used is an error, not a difference.
    sed -i 's/"FirstBit": 0/"FirstBit": 99/' "$WORK/c.json"
    run "$ZATCTL" --port "$R" diff "$WORK/c.json"
    expect_rc 11
    expect_err 'FirstBit: 99 is outside' ;;
  write_bad_file)
    run "$ZATCTL" --demo read --json -o "$WORK/c.json"
    sed -i 's/"FirstBit": 0/"FirstBit": 99/' "$WORK/c.json"
    run "$ZATCTL" --demo write "$WORK/c.json"
    expect_rc 11
    expect_err 'FirstBit: 99 is outside 0\.\.58' ;;
  output_unwritable)
    # A folder we cannot write, and a full disk: an error of its own, nothing half-written.
    run "$ZATCTL" --demo read -o /nonexistent/folder/c.json
    expect_rc 15
    expect_err 'cannot write /nonexistent/folder/c.json'
    run "$ZATCTL" --demo read --json -o /dev/full
    expect_rc 15
    expect_err 'cannot write /dev/full' ;;
  output_replaced_whole)
    printf 'old content\n' >"$WORK/c.json"
    run "$ZATCTL" --demo read --json -o "$WORK/c.json"
    expect_rc 0
    grep -q '"format": "zatconfig-configuration"' "$WORK/c.json" || die "the file was not replaced"
    [ -z "$(find "$WORK" -name '.c.json.*')" ] || die "a temporary file stayed behind" ;;
  hostile_config_files)
    # Files that are no configuration file: each refused with the file's name and the reason,
    # exit code 11, for write and for card --config alike; nothing waits, nothing crashes.
    printf '{"a":1E400}' >"$WORK/e400.json"
    { head -c 100000 /dev/zero | tr '\0' '['; head -c 100000 /dev/zero | tr '\0' ']'; } >"$WORK/deep.json"
    { for _ in $(seq 20); do printf '{"a":'; done; printf 1; for _ in $(seq 20); do printf '}'; done; } >"$WORK/deep17.json"
    truncate -s 100M "$WORK/huge.json"
    mkfifo "$WORK/fifo.json"
    mkdir "$WORK/folder.json"
    while IFS='|' read -r file why; do
      for cmd in write "card --config"; do
        # shellcheck disable=SC2086
        run timeout 10 "$ZATCTL" --demo $cmd "$file"
        [ "$RC" -eq 11 ] || { show; die "$cmd $file: exit code $RC, expected 11"; }
        expect_err "^zatctl: $file: $why"
      done
    done <<EOF2
$WORK/e400.json|not a JSON file: number overflow
$WORK/deep.json|not a configuration file: nested deeper than 16 levels$
$WORK/deep17.json|not a configuration file: nested deeper than 16 levels$
$WORK/huge.json|cannot read it: larger than 1 MiB$
/dev/zero|cannot read it: not a regular file \(a FIFO or a device\)$
$WORK/fifo.json|cannot read it: not a regular file \(a FIFO or a device\)$
$WORK/folder.json|cannot read it: is a folder$
$WORK/missing.json|cannot read it: No such file or directory$
EOF2
    ;;
  reset)
    run "$ZATCTL" --demo reset
    expect_rc 0
    expect_out "^Reset to the reader's default configuration:$" ;;
  *) die "no case '$CASE'" ;;
esac
