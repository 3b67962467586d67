"""The one web server of the page and its tests: serves a folder on 127.0.0.1 with the headers
that make a page cross-origin isolated. scripts/serve-web runs it for the user, the page's test
scripts through that command (page.py), and tests/browser_runner.py in its own process, with a
page of its own added.

Every answer carries Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy, without which
the page gets no SharedArrayBuffer and so no threads, and forbids caching, so that a rebuilt
page is the one loaded. Only files under the folder are served: a path that leaves it, through
'..' or a link, and a folder without an index.html are not found.
"""

import http.server
import os
import threading
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".json": "application/json",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".svg": "image/svg+xml",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}

# What every answer carries, found or not.
HEADERS = [
    ("Cross-Origin-Opener-Policy", "same-origin"),
    ("Cross-Origin-Embedder-Policy", "require-corp"),
    ("Cross-Origin-Resource-Policy", "same-origin"),
    ("Cache-Control", "no-store"),
]


def handler_for(root, pages=None):
    """The request handler for the folder root (a real path); pages maps paths ("/run.html")
    to pages answered instead of a file, as (body, type)."""
    pages = dict(pages or {})

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def resolve(self):
            """The file a request names under root, or None."""
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            if "\0" in path:
                return None
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if full != root and not full.startswith(root + os.sep):
                return None
            if os.path.isdir(full):
                full = os.path.join(full, "index.html")
            return full if os.path.isfile(full) else None

        def send_common(self, status, kind, length):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(length))
            for name, value in HEADERS:
                self.send_header(name, value)
            self.end_headers()

        def found(self):
            """The answer's status, body and type."""
            page = pages.get(urllib.parse.urlsplit(self.path).path)
            if page is not None:
                return 200, *page
            full = self.resolve()
            if full is None:
                return 404, b"not found\n", TYPES[".txt"]
            with open(full, "rb") as f:
                body = f.read()
            return 200, body, TYPES.get(os.path.splitext(full)[1].lower(),
                                        "application/octet-stream")

        def answer(self, with_body):
            status, body, kind = self.found()
            self.send_common(status, kind, len(body))
            if with_body:
                self.wfile.write(body)

        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

        def log_message(self, format, *args):
            if os.environ.get("KORVENEL_SERVE_LOG"):
                super().log_message(format, *args)

    return Handler


def make_server(folder, port=0, pages=None):
    """A server of folder on 127.0.0.1 at port (0: a free one, which server_port tells), one
    thread a connection; serve_forever runs it."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                             handler_for(os.path.realpath(folder), pages))
    server.daemon_threads = True
    return server


def start(folder, pages=None):
    """A server of folder on a free port, running in a thread of this process until its
    shutdown(); url is its address."""
    server = make_server(folder, 0, pages)
    server.url = f"http://127.0.0.1:{server.server_port}/"
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
