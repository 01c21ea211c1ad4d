"""Downloads, as the download items fetch them.

    /download/stored/<name>   the file <name> of the storage folder (tests
                              put their payloads there, zip archives too);
                              the query picks the behaviour:
        pos=<n>               resume: the bytes from offset n, with the
                              rest's length announced
        ignore=1              the offset is ignored: always the whole file
        nolength=1            no Content-Length: the body ends with the
                              connection
        cut=<n>               announces the whole length, sends n bytes,
                              then breaks the connection
        slow=1                trickles 1 KiB every 20 ms (for stop)
    /download/status/<n>      answers status n
    /download/echo            answers "<method> " followed by the body
"""

import os
import time

from mailserver import Response

PIECE = 256 * 1024


def _pieces(path, start, stop, slow, stopping):
    with open(path, "rb") as f:
        f.seek(start)
        left = stop - start
        while left > 0:
            if slow:
                if stopping.is_set():
                    return
                time.sleep(0.02)
            piece = f.read(min(1024 if slow else PIECE, left))
            if not piece:
                return
            left -= len(piece)
            yield piece


def _cut_after(pieces):
    yield from pieces
    raise Response.Cut()


def _stored(request, name, context):
    path = os.path.join(context.store, os.path.basename(name))
    if not name or not os.path.isfile(path):
        return Response("no such file\n", status=404)
    size = os.path.getsize(path)
    start = 0 if request.args.get("ignore") else min(int(request.args.get("pos", "0") or 0), size)
    slow = bool(request.args.get("slow"))
    if "cut" in request.args:
        sent = min(int(request.args["cut"]), size)
        body = _cut_after(_pieces(path, 0, sent, slow, context.stopping))
        return Response(body, length=size, content_type="application/octet-stream")
    body = _pieces(path, start, size, slow, context.stopping)
    length = None if request.args.get("nolength") else size - start
    return Response(body, length=length, content_type="application/octet-stream")


def register(router, context):
    def route(request):
        parts = request.subpath.split("/", 1)
        if parts[0] == "stored" and len(parts) == 2:
            return _stored(request, parts[1], context)
        if parts[0] == "status" and len(parts) == 2:
            return Response("status %s\n" % parts[1], status=int(parts[1]))
        if parts == ["echo"]:
            return Response(request.method.encode("ascii") + b" " + request.body)
        return Response("not found\n", status=404)

    router.add("/download/", route)
