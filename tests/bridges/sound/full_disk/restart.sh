#!/bin/sh
# A sound take on a temporary folder that fills up in the middle of a
# second of sound: the take fails and keeps every whole block that reached
# the disk; once there is room again, start records on after them, and the
# WAV file holds both parts, read back by soxi.  The folder is a small
# tmpfs in a mount namespace of the test's own (as root, or in a user
# namespace where the system allows one); where neither can be had the
# test is skipped (status 77).
#   restart.sh QVHOST PLUGIN PAGE
set -eu
. "$(dirname "$0")/../../../support/mount_namespace.sh"
in_mount_namespace "$0" "$@"
shift
qvhost=$1 plugin=$2 page=$3
# 16 pages, 14 of them taken: 8192 bytes of room, which five seconds of
# sound at 8000 samples a second (1625 bytes each) and 67 bytes of the
# sixth fill.
scratch_tmpfs 64k
dd if=/dev/zero of="$full/filler" bs=4096 count=14 2>/dev/null
test "$(df -P -B1 "$full" | awk 'NR == 2 { print $4 }')" = 8192

TMPDIR="$full" "$qvhost" --plugin "$plugin" --timeout "${QV_PAGE_TIMEOUT:-300}" "$page" 8192 "$full/filler" \
  "$work/take.wav"
data=$(python3 -c "import sys; d=open(sys.argv[1],'rb').read(); print(int.from_bytes(d[56:60],'little'))" \
  "$work/take.wav")
samples=$(soxi -s "$work/take.wav")
echo "data $data bytes, $samples samples at $(soxi -r "$work/take.wav")"
test "$(soxi -r "$work/take.wav")" = 8000
test "$samples" -eq $((data / 65 * 320))
# The whole blocks of the first part (8190 bytes) and at least a second
# of the second.
test "$data" -ge $((8190 + 1625))
echo "the take restarted after a full disk keeps its sound"
