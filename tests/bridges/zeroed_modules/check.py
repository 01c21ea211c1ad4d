#!/usr/bin/env python3
"""The page host on a copy of the plug-in's folder whose modules are
damaged as a crash during an install leaves them: the right size, with
blocks of zeros.  For each kind of damage the page finds every module
missing and goes on to its end (page.js), instead of the host dying in the
loader; with the whole modules back, the same folder works again.

    check.py QVHOST DIST DIGEST_SUFFIX PAGE
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile


def zero(data, start, end):
    data[start:end] = bytes(end - start)


def zeroed_dynamic_section(path):
    data = bytearray(open(path, "rb").read())
    phoff, = struct.unpack_from("<Q", data, 32)
    phentsize, phnum = struct.unpack_from("<HH", data, 54)
    for i in range(phnum):
        kind, _, offset, _, _, size = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
        if kind == 2:  # PT_DYNAMIC
            zero(data, offset, offset + size)
    open(path, "wb").write(data)


def zeroed_pages_from_64k(path):
    data = bytearray(open(path, "rb").read())
    zero(data, 65536, len(data))
    open(path, "wb").write(data)


def stripped_second_half_zero(path):
    subprocess.run(["strip", path], check=True)
    data = bytearray(open(path, "rb").read())
    zero(data, len(data) // 2, len(data))
    open(path, "wb").write(data)


def run_page(qvhost, folder, page, expect):
    result = subprocess.run([qvhost, "--plugin", os.path.join(folder, "npQVPlugin.so"), "--timeout",
                             os.environ.get("QV_PAGE_TIMEOUT", "300"), page, expect],
                            capture_output=True, text=True)
    said = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or "page went on" not in result.stdout:
        raise SystemExit(f"{expect}: status {result.returncode}, said: {said}")
    return said


def main():
    qvhost, dist, digest_suffix, page = sys.argv[1:5]
    # The modules: whatever has a digest beside it.
    modules = sorted(name[: -len(digest_suffix)] for name in os.listdir(dist) if name.endswith(digest_suffix))
    if len(modules) != 3:
        raise SystemExit(f"modules with digests in {dist}: {modules}")
    with tempfile.TemporaryDirectory() as folder:
        # A real copy of the plug-in, so that it looks for its modules here.
        for name in ["npQVPlugin.so", "libqvplatform.so"]:
            shutil.copy(os.path.join(dist, name), folder)
        for damage in [zeroed_dynamic_section, zeroed_pages_from_64k, stripped_second_half_zero]:
            for module in modules:
                placed = os.path.join(folder, module)
                shutil.copy(os.path.join(dist, module), placed)
                shutil.copy(os.path.join(dist, module + digest_suffix), placed + digest_suffix)
                damage(placed)
            print(damage.__name__ + ": " + run_page(qvhost, folder, page, "missing"))
        for module in modules:
            shutil.copy(os.path.join(dist, module), folder)
        print("whole modules: " + run_page(qvhost, folder, page, "present"))


main()
