# Writes a module's digest beside it: MODULE followed by SUFFIX, holding
# the SHA-1 of the module's bytes in lower-case hexadecimal and a line end.
# Run by the build right after it links the module (cmake -DMODULE=...
# -DSUFFIX=... -P), so the digest always belongs to the bytes the build
# made.  The file is written under another name first and renamed: a build
# cut short leaves the old digest or none, never half of one.
file(SHA1 "${MODULE}" digest)
file(WRITE "${MODULE}${SUFFIX}.part" "${digest}\n")
file(RENAME "${MODULE}${SUFFIX}.part" "${MODULE}${SUFFIX}")
