# SPDX-License-Identifier: Apache-2.0
# Shared by the command-line tests: each script runs one case, named by its first argument, and
# exits non-zero with a message when the case fails. The programs come from the environment
# (ZATCTL, LC3TOOL, ...), set by CTest.
set -u
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

die() {
  echo "FAILED: $*" >&2
  exit 1
}

# run CMD...: runs it, keeping its standard output in $WORK/out, its errors in $WORK/err and its
# exit code in $RC.
run() {
  "$@" >"$WORK/out" 2>"$WORK/err"
  RC=$?
  return 0
}

show() {
  echo "--- exit code $RC; standard output:"
  cat "$WORK/out"
  echo "--- standard error:"
  cat "$WORK/err"
}

expect_rc() {
  [ "$RC" -eq "$1" ] || { show; die "exit code $RC, expected $1"; }
}

# expect_out PATTERN / expect_err PATTERN: an extended regular expression that a line must match.
expect_out() {
  grep -Eq -- "$1" "$WORK/out" || { show; die "no line of standard output matches: $1"; }
}
expect_err() {
  grep -Eq -- "$1" "$WORK/err" || { show; die "no line of standard error matches: $1"; }
}
expect_no_out() {
  ! grep -Eq -- "$1" "$WORK/out" || { show; die "standard output has a line matching: $1"; }
}

# expect_exact FILE TEXT: the file holds exactly this text.
expect_exact() {
  printf '%s' "$2" | cmp -s - "$1" || { echo "--- $1:"; cat "$1"; die "$1 differs from what was expected"; }
}

case_is() { [ "${CASE:-}" = "$1" ]; }
CASE=${1:-}
