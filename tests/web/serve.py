#!/usr/bin/env python3
"""serve.py: scripts/serve-web sends the isolation headers, the right types and no caching, and
serves nothing outside its folder."""

import http.client
import os
import tempfile
import unittest
import urllib.parse

from page import Server

FILES = {
    "index.html": (b"<!DOCTYPE html><title>t</title>", "text/html; charset=utf-8"),
    "korvenel.js": (b"var x = 1;", "text/javascript; charset=utf-8"),
    "korvenel.worker.js": (b"var y = 2;", "text/javascript; charset=utf-8"),
    "korvenel.wasm": (b"\0asm\1\0\0\0", "application/wasm"),
    "sub/index.html": (b"<p>sub</p>", "text/html; charset=utf-8"),
}


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.TemporaryDirectory(prefix="korvenel-serve-")
        # The served folder sits beside a secret and a folder with no index; a link inside it
        # points out of it.
        with open(os.path.join(cls.top.name, "secret.txt"), "wb") as f:
            f.write(b"secret")
        cls.root = os.path.join(cls.top.name, "site")
        os.makedirs(os.path.join(cls.root, "sub"))
        os.makedirs(os.path.join(cls.root, "empty"))
        for name, (body, _) in FILES.items():
            with open(os.path.join(cls.root, name), "wb") as f:
                f.write(body)
        os.symlink(os.path.join(cls.top.name, "secret.txt"), os.path.join(cls.root, "link.txt"))
        cls.server = Server(cls.root)
        cls.address = urllib.parse.urlsplit(cls.server.url).netloc

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.top.cleanup()

    def get(self, path, method="GET"):
        connection = http.client.HTTPConnection(self.address, timeout=10)
        try:
            connection.putrequest(method, path, skip_accept_encoding=True)
            connection.endheaders()
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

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
                self.assertEqual(headers["Cross-Origin-Opener-Policy"], "same-origin")
                self.assertEqual(headers["Cross-Origin-Embedder-Policy"], "require-corp")
                self.assertEqual(headers["Cache-Control"], "no-store")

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
