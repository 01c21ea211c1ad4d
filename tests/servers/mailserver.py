#!/usr/bin/env python3
"""Reference mail server for the integration tests and benchmarks.

Listens on 127.0.0.1 and an ephemeral port, prints "PORT <n>" on its first
line of output, and serves until its standard input closes (the test that
started it goes away or closes the pipe) or it receives SIGTERM.

HTTP/1.1 with kept-alive connections.  "Expect: 100-continue" is answered
(curl otherwise waits a second before sending a large body), and every
socket has TCP_NODELAY, since Nagle's algorithm and delayed ACKs would stall
each request on a kept-alive connection by tens of milliseconds.

Routes are chosen by the longest matching path prefix.  Every module in
routes/ is loaded at start and registers its prefixes through
``register(router, context)``; see README.md for the handler contract.

Usage: mailserver.py --store DIR [--routes DIR]
"""

import argparse
import importlib.util
import os
import select
import socket
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))

# Bodies larger than this are never read into memory whole; handlers that
# take big uploads stream them with Request.chunks().
MAX_WHOLE_BODY = 64 * 1024 * 1024
CHUNK = 1024 * 1024


class Request:
    """One request as a handler sees it."""

    def __init__(self, handler, prefix):
        self._handler = handler
        split = urllib.parse.urlsplit(handler.path)
        self.method = handler.command
        self.path = split.path
        self.prefix = prefix
        # The path after the route's prefix, without a leading "/".
        self.subpath = split.path[len(prefix):].lstrip("/")
        self.query = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        self.args = {}
        for key, value in self.query:
            self.args.setdefault(key, value)
        self.headers = handler.headers
        self._remaining = int(handler.headers.get("Content-Length", "0") or 0)
        self._chunked = "chunked" in handler.headers.get("Transfer-Encoding", "").lower()
        self._body = None

    def chunks(self, size=CHUNK):
        """Yields the body as it arrives, reading it once: each piece is what
        one read gave, at most size bytes, as a view of one buffer that the
        next piece reuses, so write it on (or copy it) before asking for the
        next.  Large uploads then cost no allocation per piece, and each
        piece is passed on while the rest is still on its way."""
        if self._chunked:
            yield from self._chunked_pieces()
            return
        if self._remaining <= 0:
            return
        rfile = self._handler.rfile
        buffer = memoryview(bytearray(min(size, self._remaining)))
        while self._remaining > 0:
            count = rfile.readinto1(buffer[:min(len(buffer), self._remaining)])
            if not count:
                raise ConnectionError("body ended early")
            self._remaining -= count
            yield buffer[:count]

    def _chunked_pieces(self):
        rfile = self._handler.rfile
        while self._chunked:
            line = rfile.readline(1024)
            length = int(line.split(b";")[0].strip() or b"0", 16)
            if length == 0:
                while rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                    pass
                self._chunked = False
                return
            data = rfile.read(length)
            rfile.readline(1024)
            yield data

    @property
    def body(self):
        """The whole body as bytes (refused above MAX_WHOLE_BODY)."""
        if self._body is None:
            if self._remaining > MAX_WHOLE_BODY:
                raise ValueError("body too large to read whole")
            self._body = self._read_whole()
        return self._body

    def _read_whole(self):
        if self._chunked:
            return b"".join(self._chunked_pieces())
        body = self._handler.rfile.read(self._remaining) if self._remaining > 0 else b""
        if len(body) != self._remaining:
            raise ConnectionError("body ended early")
        self._remaining = 0
        return body

    def form(self):
        """The body as ordered form pairs (application/x-www-form-urlencoded)."""
        return urllib.parse.parse_qsl(self.body.decode("utf-8"), keep_blank_values=True)

    def drain(self):
        for _ in self.chunks():
            pass


class Response:
    """What a handler answers.  body is bytes, or an iterable of bytes with
    length set (sent as it comes, for large downloads; without a length the
    body is ended by closing the connection).  An iterable body that raises
    Response.Cut ends the connection there, as a transfer broken midway.
    close set: the connection closes after this answer."""

    class Cut(Exception):
        pass

    def __init__(self, body=b"", status=200, content_type="text/plain", headers=None, length=None):
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.status = status
        self.content_type = content_type
        self.headers = dict(headers or {})
        self.length = length
        self.close = False
        self.drop = False
        self.hang = False

    @classmethod
    def dropped(cls):
        """Close the connection without any answer."""
        r = cls()
        r.drop = True
        return r

    @classmethod
    def hung(cls):
        """Never answer; hold the connection until the client goes away."""
        r = cls()
        r.hang = True
        return r


class Headers:
    """A request's header fields, looked up by name in any case (the first
    of a repeated name); items() gives them all, in order."""

    MAX_LINES = 100

    def __init__(self, pairs):
        self._pairs = pairs
        self._by_name = {}
        for name, value in pairs:
            self._by_name.setdefault(name.lower(), value)

    @classmethod
    def read(cls, rfile):
        pairs = []
        while True:
            line = rfile.readline(65537)
            if len(line) > 65536 or len(pairs) > cls.MAX_LINES:
                return None
            if line in (b"\r\n", b"\n", b""):
                return cls(pairs)
            name, _, value = str(line, "iso-8859-1").partition(":")
            pairs.append((name.strip(), value.strip()))

    def get(self, name, default=None):
        return self._by_name.get(name.lower(), default)

    def items(self):
        return list(self._pairs)


class Router:
    def __init__(self):
        self._routes = []

    def add(self, prefix, handler):
        self._routes.append((prefix, handler))
        self._routes.sort(key=lambda r: len(r[0]), reverse=True)

    def find(self, path):
        for prefix, handler in self._routes:
            if path.startswith(prefix):
                return prefix, handler
        return None, None


class Context:
    """What the route modules share: the storage folder and a stop event."""

    def __init__(self, store, stopping):
        self.store = store
        self.stopping = stopping
        self.exchanges = os.path.join(HERE, "exchanges")


def make_handler(router, context):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def log_message(self, *args):
            pass

        def parse_request(self):
            # The standard parser builds an email message from every
            # request's head, which was most of the server's own work for a
            # block; the fields go into a plain table instead.
            self.command = None
            self.request_version = self.default_request_version
            self.close_connection = True
            words = str(self.raw_requestline, "iso-8859-1").rstrip("\r\n").split()
            if len(words) != 3 or words[2] not in ("HTTP/1.0", "HTTP/1.1"):
                self.send_error(400, "Bad request line %r" % (self.raw_requestline[:80],))
                return False
            self.command, self.path, self.request_version = words
            self.headers = Headers.read(self.rfile)
            if self.headers is None:
                self.send_error(431, "Header too long or too many")
                return False
            connection = self.headers.get("Connection", "").lower()
            self.close_connection = connection == "close" or (words[2] == "HTTP/1.0" and connection != "keep-alive")
            if self.headers.get("Expect", "").lower() == "100-continue" and words[2] == "HTTP/1.1":
                return self.handle_expect_100()
            return True

        def _serve(self):
            prefix, route = router.find(urllib.parse.urlsplit(self.path).path)
            if route is None:
                self._send(Response("not found\n", status=404))
                return
            request = Request(self, prefix)
            try:
                response = route(request)
            except Exception as e:  # a broken handler answers 500, the server goes on
                response = Response("handler error: %r\n" % (e,), status=500)
            if response.drop:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if response.hang:
                self._hold()
                return
            request.drain()
            self._send(response)

        def _hold(self):
            self.close_connection = True
            while not context.stopping.is_set():
                readable, _, _ = select.select([self.connection], [], [], 0.2)
                if readable:
                    try:
                        if not self.connection.recv(65536):
                            return
                    except OSError:
                        return

        def _send(self, response):
            from http import HTTPStatus
            reason = HTTPStatus(response.status).phrase if response.status in HTTPStatus._value2member_map_ else ""
            head = ["HTTP/1.1 %d %s" % (response.status, reason),
                    "Content-Type: " + response.content_type]
            for key, value in response.headers.items():
                head.append("%s: %s" % (key, value))
            if response.close:
                head.append("Connection: close")
                self.close_connection = True
            if isinstance(response.body, (bytes, bytearray)):
                head.append("Content-Length: %d" % len(response.body))
                data = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + response.body
                self.wfile.write(data)
                return
            if response.length is None and not response.close:
                # No announced length: the body ends where the connection does.
                head.append("Connection: close")
                self.close_connection = True
            else:
                head.append("Content-Length: %d" % response.length)
            self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))
            try:
                for piece in response.body:
                    self.wfile.write(piece)
                    self.wfile.flush()
            except (ConnectionError, Response.Cut):
                # The client went away, or the route cuts the body short on
                # purpose: the connection ends here.
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        do_GET = _serve
        do_POST = _serve
        do_PUT = _serve

    return Handler


def load_routes(router, context, folder):
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".py") or name.startswith("_"):
            continue
        spec = importlib.util.spec_from_file_location("routes_" + name[:-3], os.path.join(folder, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        module.register(router, context)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--store", required=True, help="folder for the files the server keeps")
    parser.add_argument("--routes", default=os.path.join(HERE, "routes"))
    options = parser.parse_args()

    stopping = threading.Event()
    context = Context(options.store, stopping)
    router = Router()
    load_routes(router, context, options.routes)

    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(router, context))
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)

    def watch_stdin():
        # The parent closing our input (or dying) is the signal to stop.
        while sys.stdin.buffer.read(4096):
            pass
        stopping.set()
        server.shutdown()

    threading.Thread(target=watch_stdin, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    stopping.set()
    server.server_close()


if __name__ == "__main__":
    # Route modules import this file as "mailserver"; let them find this copy.
    sys.modules.setdefault("mailserver", sys.modules[__name__])
    main()
