# Sourced by the tests that want a full disk, first thing, with the test's
# own arguments:   . "$(dirname "$0")/full_tmpfs.sh"
# It runs the calling script again inside a mount namespace of its own (as
# root, or in a user namespace where the system allows one), or skips the
# test (status 77) where neither can be had.  Inside, the arguments are the
# script's own again; $work is a scratch folder and $full a folder in it,
# both gone when the script ends; `mount_small_tmpfs` mounts a 64 KiB tmpfs
# at $full, which `fill_up` then fills to the last block.
if [ "${1:-}" != --inside ]; then
  for how in "--mount" "--user --map-root-user --mount"; do
    # shellcheck disable=SC2086
    if unshare $how true 2>/dev/null; then exec unshare $how sh "$0" --inside "$@"; fi
  done
  echo "$(basename "$0"): no mount namespace to be had here: skipped"
  exit 77
fi
shift
work=$(mktemp -d)
full="$work/full"
trap 'umount "$full" 2>/dev/null; rm -rf "$work"' EXIT

mount_small_tmpfs() {
  mkdir -p "$full"
  mount -t tmpfs -o size=64k tmpfs "$full"
}

fill_up() {
  dd if=/dev/zero of="$full/filler" bs=4096 2>/dev/null || true
  test "$(df -P "$full" | awk 'NR == 2 { print $4 }')" = 0
}
