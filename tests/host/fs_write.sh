#!/bin/sh
# host.fs.write replaces a file whole or not at all: on a full disk it
# refuses and the old file stays as it was, with no part file left beside
# it; a link is written through, and a replaced file keeps its permissions.
# The full disk is a small tmpfs, filled up, in a mount namespace of the
# test's own (tests/support/mount_namespace.sh); where none can be had the
# test is skipped.
#   fs_write.sh QVHOST PLUGIN PAGE
set -eu
. "$(dirname "$0")/../support/mount_namespace.sh"
in_mount_namespace "$0" "$@"
shift
qvhost=$1 plugin=$2 page=$3
write() { "$qvhost" --plugin "$plugin" --timeout "${QV_PAGE_TIMEOUT:-300}" "$page" "$@"; }

scratch_tmpfs 64k
printf 'the old contents\n' >"$full/w.txt"
cp "$full/w.txt" "$work/old.txt"
fill_up
said=$(write "$full/w.txt" 40000)
echo "full disk: $said"
echo "$said" | grep -q "^refused: cannot write $full/w.txt: No space left on device$"
cmp "$work/old.txt" "$full/w.txt"
test "$(ls -A "$full")" = "$(printf 'filler\nw.txt')"
# With room again the same write replaces the file.
rm "$full/filler"
test "$(write "$full/w.txt" 40000)" = written
test "$(wc -c <"$full/w.txt")" -eq 40000

# A link is written through and stays a link; permissions stay; a file this
# user may not write is refused.
printf 'old\n' >"$work/target.txt"
chmod 600 "$work/target.txt"
ln -s target.txt "$work/link.txt"
test "$(write "$work/link.txt" 10)" = written
test -L "$work/link.txt" && test "$(cat "$work/target.txt")" = nnnnnnnnnn
test "$(stat -c %a "$work/target.txt")" = 600
if [ "$(id -u)" -ne 0 ]; then
  chmod 444 "$work/target.txt"
  write "$work/target.txt" 3 | grep -q '^refused: cannot create .*Permission denied$'
  test "$(cat "$work/target.txt")" = nnnnnnnnnn
fi
test "$(ls -A "$work" | grep -c qvhost-write || true)" -eq 0
echo "host.fs.write ok"
