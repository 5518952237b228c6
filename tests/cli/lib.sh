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

# start_pty_reader VAR [OPTION...]: a virtual reader on a pseudo-terminal (see pty_reader.cpp),
# whose terminal name goes into the variable VAR. Each one keeps its state until the script exits.
start_pty_reader() {
  local var=$1 fifo="$WORK/pty_in_$1" name="$WORK/pty_name_$1" fd path=""
  shift
  mkfifo "$fifo"
  "$PTY_READER" "$@" <"$fifo" >"$name" &
  PTY_PIDS="${PTY_PIDS:-} $!"
  exec {fd}>"$fifo"
  for _ in $(seq 100); do
    path=$(head -n1 "$name" 2>/dev/null)
    [ -n "$path" ] && break
    sleep 0.05
  done
  [ -n "$path" ] || die "the pseudo-terminal reader did not start"
  printf -v "$var" '%s' "$path"
  trap 'kill $PTY_PIDS 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
}
