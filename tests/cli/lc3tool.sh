#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# lc3tool from the command line, on the shipped sources (LANG_DIR) and the fixtures (I18N_FIXTURES).
. "$(dirname "$0")/lib.sh"

case "$CASE" in
  version)
    run "$LC3TOOL" --version
    expect_rc 0
    expect_out "^lc3tool $PROJECT_VERSION" ;;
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
  *) die "no case '$CASE'" ;;
esac
