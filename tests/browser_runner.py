#!/usr/bin/python3
"""Runs a test program built for the web page (PROGRAM.js, emscripten) in a headless browser,
Chromium or Firefox: CTest's emulator for the test programs that need a page. It serves the
program's folder with the headers that give a page's threads shared memory, opens a page of its
own that loads the program (with a <div id="korvenel"> for the window, as web/index.html has),
prints what the program prints, and exits with the program's exit code; 1 when the page throws,
the program aborts, or it does not end within --timeout seconds.

    tests/browser_runner.py [--engine chromium|firefox] [--device-scale N] [--timeout S]
                            PROGRAM.js [ARGUMENTS...]

The engine is --engine's, else KORVENEL_WEB_ENGINE's, else Chromium. The page is 1024 by 768 CSS
pixels at N device pixels each (the browser's own device pixel ratio), and has the keyboard's
focus as a page in front would. The browser is driven through tests/web/browser.py.
"""

import argparse
import functools
import html
import http.server
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "web"))
from browser import ENGINES, Browser  # noqa: E402

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>test</title></head>
<body><div id="korvenel"></div><script>
var Module = {{
  arguments: {arguments},
  print: function(text) {{ console.log(text); }},
  printErr: function(text) {{ console.error(text); }},
  onExit: function(code) {{ window.korvenelExit = code; }},
  onAbort: function(what) {{ console.error('aborted: ' + what); window.korvenelExit = 1; }},
}};
window.addEventListener('error', function(e) {{
  console.error('page error: ' + e.message); window.korvenelExit = 1;
}});
</script><script src="{program}"></script></body></html>
"""


def serve(folder, page):
    """A server on a free port of the loopback for Folder, with /run.html answered by Page."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        def do_GET(self):
            if self.path != "/run.html":
                return super().do_GET()
            body = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return None

        def end_headers(self):
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def log_message(self, *_):
            pass

    Handler.extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                                  **{".js": "text/javascript", ".wasm": "application/wasm"})
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def show(browser, shown):
    """Prints the console's messages and the page's exceptions from index shown on; returns
    how many there are."""
    browser.pump()
    for kind, text in browser.console[shown[0]:]:
        stream = sys.stderr if kind in ("error", "warn", "warning", "assert") else sys.stdout
        print(text, file=stream, flush=True)
    for text in browser.exceptions[shown[1]:]:
        print("page exception: " + text, file=sys.stderr, flush=True)
    return len(browser.console), len(browser.exceptions)


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--engine", choices=ENGINES,
                         default=os.environ.get("KORVENEL_WEB_ENGINE", "chromium"))
    options.add_argument("--device-scale", type=float, default=1)
    options.add_argument("--timeout", type=float, default=60)
    options.add_argument("program")
    options.add_argument("arguments", nargs=argparse.REMAINDER)
    arguments = options.parse_args()
    program = os.path.abspath(arguments.program)
    page = PAGE.format(arguments=json.dumps(arguments.arguments),
                       program=html.escape(os.path.basename(program)))
    server = serve(os.path.dirname(program), page)
    browser = None
    try:
        browser = Browser(arguments.engine, device_scale=arguments.device_scale, width=1024,
                          height=768)
        browser.navigate(f"http://127.0.0.1:{server.server_port}/run.html")
        deadline = time.monotonic() + arguments.timeout
        shown = (0, 0)
        while (code := browser.evaluate("window.korvenelExit")) is None:
            shown = show(browser, shown)
            if time.monotonic() > deadline:
                print(f"browser_runner: {arguments.program} did not end within "
                      f"{arguments.timeout:g} s in {arguments.engine}", file=sys.stderr)
                return 1
            time.sleep(0.05)
        show(browser, shown)
        return int(code)
    finally:
        if browser:
            browser.close()
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
