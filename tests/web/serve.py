#!/usr/bin/env python3
"""serve.py: scripts/serve-web sends the isolation headers, the right types and no caching, and
serves nothing outside its folder; the same server (server.py) answers a page added to the
folder's files, as tests/browser_runner.py adds its own, with the same headers."""

import http.client
import os
import tempfile
import unittest
import urllib.parse

import server
from page import Server

FILES = {
    "index.html": (b"<!DOCTYPE html><title>t</title>", "text/html; charset=utf-8"),
    "korvenel.js": (b"var x = 1;", "text/javascript; charset=utf-8"),
    "korvenel.worker.js": (b"var y = 2;", "text/javascript; charset=utf-8"),
    "korvenel.wasm": (b"\0asm\1\0\0\0", "application/wasm"),
    "sub/index.html": (b"<p>sub</p>", "text/html; charset=utf-8"),
}


ISOLATION = {"Cross-Origin-Opener-Policy": "same-origin",
             "Cross-Origin-Embedder-Policy": "require-corp", "Cache-Control": "no-store"}


def get(address, path, method="GET"):
    """The status, headers and body of a request to the server at address."""
    connection = http.client.HTTPConnection(address, timeout=10)
    try:
        connection.putrequest(method, path, skip_accept_encoding=True)
        connection.endheaders()
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def write_files(root):
    for name, (body, _) in FILES.items():
        os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
        with open(os.path.join(root, name), "wb") as f:
            f.write(body)


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.TemporaryDirectory(prefix="korvenel-serve-")
        # The served folder sits beside a secret and a folder with no index; a link inside it
        # points out of it.
        with open(os.path.join(cls.top.name, "secret.txt"), "wb") as f:
            f.write(b"secret")
        cls.root = os.path.join(cls.top.name, "site")
        os.makedirs(os.path.join(cls.root, "empty"))
        write_files(cls.root)
        os.symlink(os.path.join(cls.top.name, "secret.txt"), os.path.join(cls.root, "link.txt"))
        cls.server = Server(cls.root)
        cls.address = urllib.parse.urlsplit(cls.server.url).netloc

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.top.cleanup()

    def get(self, path, method="GET"):
        return get(self.address, path, method)

    def test_address_is_loopback(self):
        self.assertTrue(self.server.url.startswith("http://127.0.0.1:"), self.server.url)

    def test_files_with_types_headers_and_no_caching(self):
        cases = [(f"/{name}", body, kind) for name, (body, kind) in FILES.items()]
        cases += [("/", *FILES["index.html"]), ("/sub/", *FILES["sub/index.html"]),
                  ("/korvenel.js?v=2", *FILES["korvenel.js"])]
        for path, body, kind in cases:
            with self.subTest(path=path):
                status, headers, got = self.get(path)
                self.assertEqual((status, got), (200, body))
                self.assertEqual(headers["Content-Type"], kind)
                self.assertEqual({name: headers.get(name) for name in ISOLATION}, ISOLATION)

    def test_head_sends_headers_only(self):
        status, headers, body = self.get("/korvenel.wasm", "HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(headers["Content-Length"], str(len(FILES["korvenel.wasm"][0])))

    def test_nothing_outside_the_folder_and_no_listing(self):
        for path in ("/../secret.txt", "/%2e%2e/secret.txt", "/sub/../../secret.txt",
                     "/..%2fsecret.txt", "//../secret.txt", "/link.txt", "/empty/",
                     "/missing.js", "/index.html%00.js"):
            with self.subTest(path=path):
                status, headers, body = self.get(path)
                self.assertEqual(status, 404)
                self.assertNotIn(b"secret", body)
                self.assertEqual(headers["Cross-Origin-Embedder-Policy"], "require-corp")


class AddedPageTest(unittest.TestCase):
    """The server in this process with a page of its own beside the folder's files."""

    PAGE = (b"<!DOCTYPE html><title>run</title>", "text/html; charset=utf-8")

    def test_page_and_files_with_types_and_headers(self):
        cases = [("/run.html", 200, *self.PAGE), ("/run.html?arg=1", 200, *self.PAGE),
                 ("/korvenel.wasm", 200, *FILES["korvenel.wasm"]),
                 ("/missing.html", 404, b"not found\n", "text/plain; charset=utf-8")]
        with tempfile.TemporaryDirectory(prefix="korvenel-serve-") as root:
            write_files(root)
            web = server.start(root, {"/run.html": self.PAGE})
            try:
                address = urllib.parse.urlsplit(web.url).netloc
                for path, status, body, kind in cases:
                    with self.subTest(path=path):
                        got_status, headers, got = get(address, path)
                        self.assertEqual((got_status, got), (status, body))
                        self.assertEqual(headers["Content-Type"], kind)
                        self.assertEqual({name: headers.get(name) for name in ISOLATION},
                                         ISOLATION)
            finally:
                web.shutdown()
                web.server_close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
