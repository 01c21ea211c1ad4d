"""The block upload exchange: a query form, then block posts.

    POST /mail/<scenario>/query   form: fileName size crc attachId [crc2] display
    POST /mail/<scenario>/block?offset=N&attachId=ID[&contentEncoding=deflate]
    POST /mail/sink               any body, streamed to <store>/sink.data
    POST /mail/<scenario>/sink    the same under a scenario's switches
    POST /mail/inflate            a compressed body (zlib or gzip format),
    POST /mail/<scenario>/inflate inflated as it arrives into <store>/sink.data

<scenario> names a file exchanges/upload/<scenario>.json whose switches bend
the server's behaviour (README.md lists them); "plain" needs no file.  Each
attachment keeps the bytes held in <store>/<id>.data and a log of the blocks
it was sent in <store>/<id>.log, one line a block:
    block offset=<n> bytes=<body bytes> deflate=<0|1>
and one line for each block request a switch leaves unanswered, written
before the server holds or closes the connection:
    hang offset=<n>
    drop offset=<n>
"""

import json
import os
import re
import threading
import zlib

from mailserver import CHUNK, Response  # noqa: F401  (the server puts itself on the path)

_ID = re.compile(r"^[A-Za-z0-9_-]{1,64}$")
_SCENARIO = re.compile(r"^[a-z0-9_]{1,64}$")


class Attachment:
    def __init__(self, ident, store):
        self.ident = ident
        self.data_path = os.path.join(store, ident + ".data")
        self.log_path = os.path.join(store, ident + ".log")
        self.size = 0
        self.crc = 0
        self.blocks = 0
        self.answers = 0
        # Kept open from block to block: opening both files for every block
        # costs more than writing a MiB.  The service keeps one attachment's
        # open at a time and reopens them at each query, which also makes
        # the data file, or makes it afresh when it was removed since.
        self._data = None
        self._log = None

    def data(self):
        if self._data is None:
            self._data = os.open(self.data_path, os.O_RDWR | os.O_CREAT, 0o644)
        return self._data

    def close(self):
        for fd in (self._data, self._log):
            if fd is not None:
                os.close(fd)
        self._data = self._log = None

    def held(self):
        return os.fstat(self.data()).st_size

    def signed_crc(self):
        crc = 0
        with open(self.data_path, "rb") as f:
            for piece in iter(lambda: f.read(1 << 20), b""):
                crc = zlib.crc32(piece, crc)
        return crc - (1 << 32) if crc >= 1 << 31 else crc

    def log(self, offset, count, deflated):
        self.note("block offset=%d bytes=%d deflate=%d" % (offset, count, 1 if deflated else 0))

    def note(self, line):
        if self._log is None:
            self._log = os.open(self.log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        os.write(self._log, (line + "\n").encode())


class UploadService:
    def __init__(self, context):
        self.store = context.store
        self.exchanges = os.path.join(context.exchanges, "upload")
        self.lock = threading.Lock()
        self.attachments = {}
        self.next_id = 1
        self.current = None  # the attachment whose files may be open

    def make_current(self, att):
        """Closes the files of every attachment but att."""
        if self.current is not att:
            if self.current is not None:
                self.current.close()
            self.current = att

    def scenario(self, name):
        if name == "plain":
            return {}
        if not _SCENARIO.match(name):
            raise ValueError("bad scenario name")
        with open(os.path.join(self.exchanges, name + ".json")) as f:
            return json.load(f)

    def route(self, request):
        parts = request.subpath.split("/")
        if parts == ["sink"]:
            return self.sink(request, {})
        if parts == ["inflate"]:
            return self.inflate(request, {})
        if len(parts) != 2 or parts[1] not in ("query", "block", "sink", "inflate"):
            return Response("not found\n", status=404)
        switches = self.scenario(parts[0])
        if parts[1] == "sink":
            return self.sink(request, switches)
        if parts[1] == "inflate":
            return self.inflate(request, switches)
        if parts[1] == "query":
            return self.query(request, switches)
        return self.block(request, switches)

    @staticmethod
    def switch_hits(switches, name, what, count):
        """True when switch name (e.g. "hang") is "query", or "block:<n>" with n == count."""
        value = switches.get(name, "")
        return value == what if what == "query" else value == "block:%d" % count

    def query(self, request, switches):
        form = dict(request.form())
        if "query_answer" in switches:
            return Response(switches["query_answer"])
        if self.switch_hits(switches, "hang", "query", 0):
            return Response.hung()
        if self.switch_hits(switches, "drop", "query", 0):
            return Response.dropped()
        with self.lock:
            ident = form.get("attachId", "-1")
            if ident == "-1":
                ident = "att%d" % self.next_id
                self.next_id += 1
                self.attachments[ident] = Attachment(ident, self.store)
            elif not _ID.match(ident) or ident not in self.attachments:
                return Response("-ERR compose_not_found\n")
            att = self.attachments[ident]
            att.close()  # its files may have been removed since
            self.make_current(att)
            att.size = int(form.get("size", "0"))
            att.crc = int(form.get("crc", "0"))
            held = att.held()
            if held == att.size and att.signed_crc() == att.crc:
                return Response("S_OK\nattid=%s\ncrcOK=1\n" % ident)
            if held > att.size:
                os.ftruncate(att.data(), 0)
                held = 0
            answer = "S_OK\nattid=%s\noffset=%d\n" % (ident, held)
            if switches.get("accept_deflate", True):
                answer += "acceptEncoding=deflate\n"
            return Response(self.padded(answer, switches, "query_padding"))

    def block(self, request, switches):
        if "block_answer" in switches:
            return Response(switches["block_answer"])
        ident = request.args.get("attachId", "")
        offset = int(request.args.get("offset", "0"))
        deflated = request.args.get("contentEncoding") == "deflate"
        with self.lock:
            att = self.attachments.get(ident)
            if att is None:
                return Response("-ERR\nFA_COMPOSE_NOT_FOUND\n")
            self.make_current(att)
            att.blocks += 1
            if self.switch_hits(switches, "hang", "block", att.blocks):
                att.note("hang offset=%d" % offset)
                return Response.hung()
            if self.switch_hits(switches, "drop", "block", att.blocks):
                att.note("drop offset=%d" % offset)
                return Response.dropped()
            held = att.held()
            if offset <= held:
                stored = self.store_block(att, request, offset, held, deflated, switches.get("discard", False))
                if stored is None:
                    return Response("-ERR\nFA_UPLOAD_SIZE_EXCEEDED\n")
                count, held = stored
            att.answers += 1
            response = Response(self.padded(self.block_answer(att, held, switches), switches, "block_padding"))
            # A client resends a request once, on a new connection, when a
            # kept-alive one closes without an answer (the server may have
            # closed it as idle).  The block to be dropped therefore goes on
            # a fresh connection, where the drop reaches the client.
            if self.switch_hits(switches, "drop", "block", att.blocks + 1):
                response.close = True
            return response

    @staticmethod
    def store_block(att, request, offset, held, deflated, discard):
        """Writes the block at offset, replacing anything held from there on,
        and logs it.  Gives the body's byte count and the bytes held after
        it, or None when it would pass the size.  discard: the bytes are
        counted, not kept; the file grows by a hole of their length, so that
        sizes and answers stay as if kept."""
        fd = att.data()
        # Only what lies beyond the offset goes.  Cutting a file at its
        # own length is not free: the filesystem waits for the last page
        # to finish going to disk first.
        if held > offset:
            os.ftruncate(fd, offset)
        if deflated:
            body = request.body
            data = zlib.decompress(body)
            if offset + len(data) > att.size:
                os.ftruncate(fd, offset)
                return None
            if discard:
                os.ftruncate(fd, offset + len(data))
            else:
                os.pwrite(fd, data, offset)
            count, end = len(body), offset + len(data)
        else:
            count = 0
            for piece in request.chunks():
                if offset + count + len(piece) > att.size:
                    request.drain()
                    os.ftruncate(fd, offset)
                    return None
                if not discard:
                    while piece:
                        written = os.pwrite(fd, piece, offset + count)
                        count += written
                        piece = piece[written:]
                else:
                    count += len(piece)
            if discard:
                os.ftruncate(fd, offset + count)
            end = offset + count
        att.log(offset, count, deflated)
        return count, end

    @staticmethod
    def padded(answer, switches, name):
        """The answer followed by switch name's count of filler bytes: an
        answer that says all it should, only far longer than it needs."""
        return answer + "x" * int(switches.get(name, 0))

    @staticmethod
    def block_answer(att, held, switches):
        first = att.answers == 1
        if first and switches.get("actual_size") == "behind":
            held = held // 2
        elif first and switches.get("actual_size") == "ahead":
            held = att.size + 1000
        if held == att.size and "block_crc_ok" in switches:
            value = switches["block_crc_ok"]
            if value == "noboolean":
                return "S_OK\n<crcOK value=\"true\"/>\n"
            return "S_OK\n<crcOK value=\"%s\" type=\"boolean\"/>\n" % value
        return "S_OK\n<actualSize>%d</actualSize>\n" % held

    def sink(self, request, switches):
        count = 0
        with open(os.path.join(self.store, "sink.data"), "wb") as f:
            for piece in request.chunks():
                count += len(piece)
                if not switches.get("discard", False):
                    f.write(piece)
        return Response("S_OK\n<actualSize>%d</actualSize>\n" % count)


    def inflate(self, request, switches):
        """A compressed upload in one body: the work the block route does for
        each compressed block (inflate, then keep), done as the body arrives,
        so that a plain compressed upload can be timed against the blocks.
        The answer is the block route's, with the inflated size."""
        inflater = zlib.decompressobj(zlib.MAX_WBITS | 32)  # zlib or gzip header
        count = 0
        with open(os.path.join(self.store, "sink.data"), "wb") as f:
            for piece in request.chunks():
                # Inflated a mebibyte at a time: a small body cannot make a
                # large buffer here.
                data = inflater.decompress(piece, CHUNK)
                while data:
                    count += len(data)
                    if not switches.get("discard", False):
                        f.write(data)
                    data = inflater.decompress(inflater.unconsumed_tail, CHUNK) if inflater.unconsumed_tail else b""
            rest = inflater.flush()
            count += len(rest)
            if not switches.get("discard", False):
                f.write(rest)
        if not inflater.eof:
            return Response("-ERR\nthe compressed body ends early\n", status=400)
        return Response("S_OK\n<actualSize>%d</actualSize>\n" % count)


def register(router, context):
    service = UploadService(context)
    router.add("/mail/", service.route)
