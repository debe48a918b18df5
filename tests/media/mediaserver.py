#!/usr/bin/env python3
"""A small HTTP server for the media tests and benchmarks, on a loopback port.

    mediaserver.py ROOT [PORT]

serves the files of ROOT and writes "PORT n" on standard output once it
listens. Under /m/ (the tests' allowed prefix):
    /m/files/NAME       the file, with ETag, Last-Modified and Range
    /m/cut/NAME         the first answer for each NAME stops half-way and
                        drops the connection; later ones are whole
    /m/cutnorange/NAME  as /m/cut/, but Range is never honoured (200)
    /m/busy/NAME        503 for the first two requests of each NAME
    /m/in/NAME          302 to /m/files/NAME
    /m/out/NAME         302 to /outside/NAME, outside the prefix
    /m/missing/NAME     404
PUT /shots/NAME stores the body in ROOT/shots/NAME (201). GET /log gives the
requests so far as JSON lines (method, path, Range, If-Range, If-None-Match,
If-Modified-Since, Content-Type).
"""

import email.utils
import http.server
import json
import os
import sys
import threading

ROOT = sys.argv[1]
lock = threading.Lock()
log = []
counts = {}


def count(key):
    with lock:
        counts[key] = counts.get(key, 0) + 1
        return counts[key]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self):
        entry = {"method": self.command, "path": self.path}
        for h in ("Range", "If-Range", "If-None-Match", "If-Modified-Since", "Content-Type"):
            if self.headers.get(h) is not None:
                entry[h] = self.headers.get(h)
        with lock:
            log.append(entry)

    def plain(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        self.note()
        if self.path == "/log":
            with lock:
                body = "".join(json.dumps(e) + "\n" for e in log).encode()
            return self.plain(200, body, [("Content-Type", "application/json")])
        parts = self.path.split("/")
        if len(parts) != 4 or parts[1] != "m":
            return self.plain(404)
        kind, name = parts[2], parts[3]
        if kind == "in":
            return self.plain(302, headers=[("Location", "/m/files/" + name)])
        if kind == "out":
            return self.plain(302, headers=[("Location", "/outside/" + name)])
        if kind == "missing":
            return self.plain(404)
        if kind == "busy" and count(self.path) <= 2:
            return self.plain(503)
        if kind not in ("files", "cut", "cutnorange", "busy"):
            return self.plain(404)
        self.serve(os.path.join(ROOT, name), kind)

    def serve(self, path, kind):
        try:
            st = os.stat(path)
        except OSError:
            return self.plain(404)
        size = st.st_size
        etag = '"%x-%x"' % (st.st_mtime_ns, size)
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        if self.headers.get("If-None-Match") == etag:
            return self.plain(304, headers=[("ETag", etag)])
        start = 0
        ranged = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if ranged and kind != "cutnorange" and (if_range is None or if_range in (etag, modified)):
            start = int(ranged.split("=")[1].split("-")[0])
        cut = kind in ("cut", "cutnorange") and count(self.path) == 1
        self.send_response(206 if start else 200)
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Type", "application/octet-stream")
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.send_header("Content-Length", str(size - start))
        self.end_headers()
        with open(path, "rb") as f:
            length = (size - start) // 2 if cut else size - start
            self.wfile.flush()
            self.connection.sendfile(f, start, length)
        if cut:
            self.close_connection = True
            self.connection.shutdown(2)

    def do_PUT(self):
        self.note()
        parts = self.path.split("/")
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if len(parts) != 3 or parts[1] != "shots":
            return self.plain(403)
        os.makedirs(os.path.join(ROOT, "shots"), exist_ok=True)
        with open(os.path.join(ROOT, "shots", parts[2]), "wb") as f:
            f.write(body)
        self.plain(201)


port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
