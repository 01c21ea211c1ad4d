#!/bin/sh
# The record examples on a temporary folder with no room left: each ends
# with exactly one error line and status 1 instead of waiting for ever.
# The folder is a small tmpfs, filled up, mounted in a mount namespace of
# the test's own (as root, or in a user namespace where the system allows
# one); where neither can be had the test is skipped (status 77).
#   full_temp.sh QVHOST PLUGIN EXAMPLES
set -eu
. "$(dirname "$0")/../support/mount_namespace.sh"
in_mount_namespace "$0" "$@"
shift
qvhost=$1 plugin=$2 examples=$3
scratch_tmpfs 64k
fill_up

check() {
  name=$1
  shift
  status=0
  TMPDIR="$full" "$qvhost" --plugin "$plugin" --timeout "${QV_PAGE_TIMEOUT:-300}" "$examples/$name" "$@" \
    >"$work/out" 2>"$work/err" || status=$?
  echo "$name: status $status, said: $(cat "$work/err")"
  test "$status" -eq 1
  test "$(wc -l <"$work/err")" -eq 1
  grep -q "^$name: recording failed: " "$work/err"
}
check record_sound.js 1 "$work/voice.wav"
check record_video.js 1 "$work/clip.avi"
test ! -e "$work/voice.wav"
test ! -e "$work/clip.avi"
echo "full temporary folder ok"
