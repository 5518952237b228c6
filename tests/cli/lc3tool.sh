#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# lc3tool from the command line, on the shipped sources (LANG_DIR) and the fixtures (I18N_FIXTURES).
. "$(dirname "$0")/lib.sh"

case "$CASE" in
  version)
    run "$LC3TOOL" --version
    expect_rc 0
    expect_out "^lc3tool $PROJECT_VERSION"
    run "$LC3TOOL" --help
    expect_rc 0
    expect_out '^Exit codes: 0 success; 1 \(check\) some keys address nothing; 2 an input cannot be used' ;;
  shipped_round_trip)
    # The shipped sources build without a warning, and a dump builds back to the same bytes.
    run "$LC3TOOL" build "$LANG_DIR/en.lang" "$LANG_DIR/ru.lang" "$LANG_DIR/uk.lang" -o "$WORK/a.lc3"
    expect_rc 0
    [ ! -s "$WORK/err" ] || { show; die "warnings on the shipped sources"; }
    "$LC3TOOL" dump "$WORK/a.lc3" >"$WORK/all.lang" || die "dump failed"
    run "$LC3TOOL" build "$WORK/all.lang" -o "$WORK/b.lc3"
    expect_rc 0
    cmp "$WORK/a.lc3" "$WORK/b.lc3" || die "the dump does not build back to the same bytes" ;;
  dump_one_language)
    run "$LC3TOOL" dump "$I18N_FIXTURES/opts1.lc3" --language 1049
    expect_rc 0
    # The lead entry's note, then exactly the one language.
    tail -n 9 "$WORK/out" >"$WORK/tail"
    expect_exact "$WORK/tail" "# message texts carry a lead entry (option bit 0)

language 1049   # Russian (Russia)

[messages]
65139 = Code (ru)

[class TfrmMain]
frmMain-Caption = Main (ru)
" ;;
  not_a_language_file)
    run "$LC3TOOL" dump "$I18N_FIXTURES/bad-sign.lc3"
    expect_rc 2 ;;
  hostile_language_files)
    # Files that are not a whole language file: each refused with its reason, exit code 2, and
    # nothing printed as if it had been read.
    mkfifo "$WORK/fifo.lc3"
    truncate -s 100M "$WORK/huge.lc3"
    mkdir "$WORK/folder.lc3"
    while IFS='|' read -r file why; do
      run timeout 10 "$LC3TOOL" dump "$file"
      [ "$RC" -eq 2 ] || { show; die "dump $file: exit code $RC, expected 2"; }
      expect_err "^error: $file: $why"
      [ ! -s "$WORK/out" ] || { show; die "dump $file printed something"; }
    done <<EOF2
$WORK/fifo.lc3|is not a regular file
$WORK/folder.lc3|is not a regular file
$WORK/huge.lc3|is too large \(more than 64 MiB\)
$WORK/missing.lc3|cannot be read \(No such file or directory\)
$I18N_FIXTURES/damaged-truncated-data.lc3|is truncated
$I18N_FIXTURES/damaged-truncated-dir.lc3|is truncated
$I18N_FIXTURES/damaged-loop-type.lc3|has a damaged resource directory
$I18N_FIXTURES/damaged-loop-name.lc3|has a damaged resource directory
$I18N_FIXTURES/damaged-lfanew.lc3|is not a PE image
EOF2
    ;;
  hostile_sources)
    # Sources and component lists that are no regular file or too large: refused, named, exit 2.
    mkfifo "$WORK/fifo.lang"
    truncate -s 17M "$WORK/huge.lang"
    printf 'window TfrmMain frmMain\n' >"$WORK/c.txt"
    while IFS='|' read -r args why; do
      # shellcheck disable=SC2086
      run timeout 10 "$LC3TOOL" $args
      [ "$RC" -eq 2 ] || { show; die "lc3tool $args: exit code $RC, expected 2"; }
      expect_err "$why"
    done <<EOF2
build $WORK/huge.lang -o $WORK/o.lc3|^error: $WORK/huge.lang: cannot read it: larger than 16 MiB$
check $WORK/huge.lang --components $WORK/c.txt|^error: $WORK/huge.lang: cannot read it: larger than 16 MiB$
check $LANG_DIR/en.lang --components $WORK/fifo.lang|^error: $WORK/fifo.lang: cannot read it: not a regular file
build $LANG_DIR/en.lang -o /dev/full|^error: cannot write /dev/full \(No space left on device\)$
EOF2
    [ ! -e "$WORK/o.lc3" ] || die "a refused build wrote its output" ;;
  resource_limit)
    # One directory table lists at most 65535 resources: with the header, 65534 classes fit and
    # every one of them comes back from a dump; one more is refused instead of written cut.
    for n in 65534 65535; do
      awk -v n=$n 'BEGIN { print "language 1033"; for (i = 0; i < n; i++) printf "[class TC%d]\nc-Caption = %d\n", i, i }' \
        >"$WORK/s.lang"
      run "$LC3TOOL" build "$WORK/s.lang" -o "$WORK/s$n.lc3"
      if [ $n -eq 65534 ]; then
        expect_rc 0
        "$LC3TOOL" dump "$WORK/s$n.lc3" >"$WORK/dump" || die "dump failed"
        [ "$(grep -c '^\[class TC' "$WORK/dump")" -eq 65534 ] || die "the dump lacks classes"
        grep -qx 'c-Caption = 65533' "$WORK/dump" || die "the last class is missing"
      else
        expect_rc 2
        expect_err '^error: 65536 resources \(the header, 0 messages, 65535 classes\): a language file holds at most 65535$'
        [ ! -e "$WORK/s$n.lc3" ] || die "a refused build wrote its output"
      fi
    done ;;
  huge_component_counts)
    # Counts far beyond any window: refused with the line, no memory run-away, no abort.
    while IFS='|' read -r lines why; do
      printf 'window TfrmMain frmMain\n%b' "$lines" >"$WORK/c.txt"
      run "$LC3TOOL" check "$LANG_DIR/en.lang" --components "$WORK/c.txt"
      [ "$RC" -eq 2 ] || { show; die "$lines: exit code $RC, expected 2"; }
      expect_err "$why"
    done <<EOF2
collection Panels 2000000000\n|c.txt:2: '2000000000' is more than the 65536 items a collection may hold
strings Items 2000000000\n|c.txt:2: '2000000000' is more than the 65536 lines a list may hold
collection A 60000\ncollection A.B 60000\n|c.txt:3: more than 262144 objects, items and lines in all
collection A 100\nobject A.O\ncollection A.O.B 3000\n|c.txt:4: more than 262144 objects, items and lines in all
EOF2
    # Windows and components: 16384 in all.
    awk 'BEGIN { print "window TfrmMain frmMain"; for (i = 1; i < 16385; i++) printf "component C%d TButton\n", i }' >"$WORK/c.txt"
    run "$LC3TOOL" check "$LANG_DIR/en.lang" --components "$WORK/c.txt"
    expect_rc 2
    expect_err 'c\.txt:16385: more than 16384 windows and components in all$'
    head -n 16384 "$WORK/c.txt" >"$WORK/c2.txt"
    run "$LC3TOOL" check "$LANG_DIR/en.lang" --components "$WORK/c2.txt"
    [ "$RC" -ne 2 ] || { show; die "16384 windows and components in all were refused"; }
    ;;
  *) die "no case '$CASE'" ;;
esac
