# Sourced by the test scripts that mount a small file system of their own
# (a tmpfs to fill up).
#
# in_mount_namespace SCRIPT ARGS...: unless ARGS begin with --inside, runs
# SCRIPT again with --inside before ARGS in a mount namespace of its own (as
# root, or in a user namespace where the system allows one); where neither
# can be had the script ends with status 77, which ctest counts as skipped.
# Inside, it returns, and the script drops the --inside.
in_mount_namespace() {
  script=$1
  shift
  if [ "${1:-}" = --inside ]; then return 0; fi
  for how in "--mount" "--user --map-root-user --mount"; do
    # shellcheck disable=SC2086
    if unshare $how true 2>/dev/null; then exec unshare $how sh "$script" --inside "$@"; fi
  done
  echo "$(basename "$script"): no mount namespace to be had here: skipped"
  exit 77
}

# scratch_tmpfs SIZE: sets work, a new temporary folder, and full, a new
# tmpfs of SIZE (as mount's size= takes it) inside it; both go when the
# script exits.
scratch_tmpfs() {
  work=$(mktemp -d)
  full="$work/full"
  trap 'umount "$full" 2>/dev/null; rm -rf "$work"' EXIT
  mkdir "$full"
  mount -t tmpfs -o "size=$1" tmpfs "$full"
}

# fill_up: fills the tmpfs at $full to its last block (a file "filler").
fill_up() {
  dd if=/dev/zero of="$full/filler" bs=4096 2>/dev/null || true
  test "$(df -P "$full" | awk 'NR == 2 { print $4 }')" = 0
}
