#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zatconfig started the way automation starts it, from a copy in a folder of the test's own, so
# that its settings file and language file (both beside the program) can be made hostile.
. "$(dirname "$0")/lib.sh"

mkdir "$WORK/bin"
cp "$ZATCONFIG" "$WORK/bin/zatconfig"
export QT_QPA_PLATFORM=offscreen HOME="$WORK"

case "$CASE" in
  exit_when_settings_unwritable)
    # The settings file cannot be written (a folder stands in its place): the message goes to
    # standard error and the program ends with exit code 1 instead of waiting for a click.
    mkdir "$WORK/bin/zatconfig.set"
    run timeout 15 "$WORK/bin/zatconfig" --demo --exit-when-shown
    expect_rc 1
    expect_err "^zatconfig: Unable to write to $WORK/bin/zatconfig\.set$" ;;
  exit_when_shown)
    run timeout 15 "$WORK/bin/zatconfig" --demo --exit-when-shown
    expect_rc 0
    [ -f "$WORK/bin/zatconfig.set" ] || { show; die "no settings file was saved"; } ;;
  language_file_hostile)
    # A language file that is a FIFO, a folder, or cut short: the program starts with its
    # built-in texts and does not wait for a writer.
    for kind in fifo folder truncated; do
      rm -rf "$WORK/bin/zatconfig.lc3"
      case $kind in
        fifo) mkfifo "$WORK/bin/zatconfig.lc3" ;;
        folder) mkdir "$WORK/bin/zatconfig.lc3" ;;
        truncated) cp "$I18N_FIXTURES/damaged-truncated-data.lc3" "$WORK/bin/zatconfig.lc3" ;;
      esac
      run timeout 15 "$WORK/bin/zatconfig" --demo --exit-when-shown
      [ "$RC" -eq 0 ] || { show; die "language file a $kind: exit code $RC, expected 0"; }
    done ;;
  components_unwritable)
    run timeout 15 "$WORK/bin/zatconfig" --components /dev/full
    expect_rc 1
    expect_err '^zatconfig: cannot write /dev/full: No space left on device$'
    run timeout 15 "$WORK/bin/zatconfig" --components "$WORK/windows.txt"
    expect_rc 0
    grep -q '^window TfrmMain frmMain' "$WORK/windows.txt" || { show; die "no main window in the list"; } ;;
  *) die "no case '$CASE'" ;;
esac
