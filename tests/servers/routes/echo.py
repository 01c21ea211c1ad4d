"""Plain HTTP behaviour for testing the network stack itself.

    /echo/request        answers 200 with what arrived: "method <m>", one
                         "header <lower-case name>: <value>" line a header,
                         "length <n>", then "body " and the body itself
    /echo/status/<n>     answers status n with the body "status <n>"
    /echo/bytes/<n>      answers n bytes: byte i is i % 251
    /echo/redirect?to=<url>  answers 302 with Location <url>
    /echo/hang           never answers
    /echo/drop           closes the connection without an answer
    /echo/drop-once/<key>  the first time for a key, as /echo/drop; after
                         that, as /echo/request (a client that resends on a
                         new connection gets its echo)
"""

import threading

from mailserver import Response

_dropped_keys = set()
_dropped_lock = threading.Lock()


def _pattern(count):
    block = bytes(i % 251 for i in range(251 * 1024))
    sent = 0
    while sent < count:
        piece = block[: min(len(block), count - sent)]
        sent += len(piece)
        yield piece


def _first_time(key):
    with _dropped_lock:
        if key in _dropped_keys:
            return False
        _dropped_keys.add(key)
        return True


def route(request):
    parts = request.subpath.split("/")
    if len(parts) == 2 and parts[0] == "drop-once":
        if _first_time(parts[1]):
            return Response.dropped()
        parts = ["request"]
    if parts == ["request"]:
        body = request.body
        lines = ["method " + request.method]
        for name, value in request.headers.items():
            lines.append("header %s: %s" % (name.lower(), value))
        lines.append("length %d" % len(body))
        return Response(("\n".join(lines) + "\nbody ").encode("utf-8") + body)
    if len(parts) == 2 and parts[0] == "status":
        status = int(parts[1])
        return Response("status %d" % status, status=status)
    if len(parts) == 2 and parts[0] == "bytes":
        count = int(parts[1])
        return Response(_pattern(count), length=count, content_type="application/octet-stream")
    if parts == ["redirect"]:
        return Response("redirected\n", status=302, headers={"Location": request.args.get("to", "/")})
    if parts == ["hang"]:
        return Response.hung()
    if parts == ["drop"]:
        return Response.dropped()
    return Response("not found\n", status=404)


def register(router, context):
    router.add("/echo/", route)
