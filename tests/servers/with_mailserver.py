#!/usr/bin/env python3
"""Runs one command while the reference mail server is up.

    with_mailserver.py COMMAND [ARG...]

The server gets a fresh storage folder and an ephemeral port on 127.0.0.1.
Anywhere in the arguments, {url} becomes the server's base URL
(http://127.0.0.1:N), so '{url}/mail/plain' names a route; {store} becomes
its storage folder and {work} a fresh scratch folder, which is also the
command's TMPDIR; XDG_DATA_HOME points beside it, so the plug-in's
temporary files and settings stay inside the run.  The exit status is the
command's; the server is stopped and every folder removed afterwards, also
when the command fails.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def start_server(store):
    server = subprocess.Popen(
        [sys.executable, "-u", os.path.join(HERE, "mailserver.py"), "--store", store],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if not line.startswith("PORT "):
        server.kill()
        server.wait()
        sys.exit("with_mailserver: the server did not start")
    return server, int(line.split()[1])


def substitute(arg, values):
    # One pass: a value that happens to hold a name stays as it is.
    return re.sub(r"\{(?:url|store|work)\}", lambda found: values[found.group(0)], arg)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = tempfile.mkdtemp(prefix="qvpage-")
    try:
        folders = {name: os.path.join(root, name) for name in ("store", "work", "data")}
        for path in folders.values():
            os.mkdir(path, 0o700)
        server, port = start_server(folders["store"])
        try:
            values = {"{url}": "http://127.0.0.1:%d" % port, "{store}": folders["store"],
                      "{work}": folders["work"]}
            command = [substitute(arg, values) for arg in sys.argv[1:]]
            env = dict(os.environ, TMPDIR=folders["work"], XDG_DATA_HOME=folders["data"])
            return subprocess.call(command, env=env)
        finally:
            # Closing its standard input stops the server.
            server.stdin.close()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
