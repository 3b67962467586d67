#!/usr/bin/python3
"""Runs a test program built for the web page (PROGRAM.js, emscripten) in headless Chromium:
CTest's emulator for the test programs that need a page. It serves the program's folder with
the headers that give a page's threads shared memory, opens a page of its own that loads the
program (with a <div id="korvenel"> for the window, as web/index.html has), prints what the
program prints, and exits with the program's exit code; 1 when the page throws, the program
aborts, or it does not end within --timeout seconds.

    tests/browser_runner.py [--device-scale N] [--timeout S] PROGRAM.js [ARGUMENTS...]

The page is 1024 by 768 CSS pixels at N device pixels each, and has the keyboard's focus as a
page in front would. Needs Debian's python3 with python3-websocket (scripts/setup).
"""

import argparse
import functools
import html
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket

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


def start_chromium(profile):
    """Chromium headless with its DevTools on a port it picks; returns the process and port."""
    browser = os.environ.get("KORVENEL_CHROMIUM") or shutil.which("chromium")
    if not browser:
        sys.exit("browser_runner: no chromium on PATH (scripts/setup installs it)")
    command = [browser, "--headless", "--disable-gpu", "--remote-debugging-port=0",
               f"--user-data-dir={profile}", "--no-first-run", "about:blank"]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # the sandbox refuses to run as root
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    active = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + 30
    while not os.path.exists(active) or not open(active).read().strip():
        if time.monotonic() > deadline or process.poll() is not None:
            raise RuntimeError("chromium did not start its DevTools")
        time.sleep(0.05)
    return process, int(open(active).read().split()[0])


class Page:
    """One page over the DevTools protocol, printing the console as it comes."""

    def __init__(self, port):
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"],
                                                  suppress_origin=True)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.show(message)

    @staticmethod
    def show(message):
        method = message.get("method")
        if method == "Runtime.consoleAPICalled":
            params = message["params"]
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            stream = sys.stderr if params["type"] in ("error", "warning") else sys.stdout
            print(text, file=stream, flush=True)
        elif method == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            print("page exception: " + details.get("exception", {}).get("description", details.get("text", "")),
                  file=sys.stderr, flush=True)

    def exit_code(self):
        result = self.call("Runtime.evaluate", expression="window.korvenelExit",
                           returnByValue=True)
        return result.get("result", {}).get("value")


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--device-scale", type=float, default=1)
    options.add_argument("--timeout", type=float, default=60)
    options.add_argument("program")
    options.add_argument("arguments", nargs=argparse.REMAINDER)
    arguments = options.parse_args()
    program = os.path.abspath(arguments.program)
    page = PAGE.format(arguments=json.dumps(arguments.arguments),
                       program=html.escape(os.path.basename(program)))
    server = serve(os.path.dirname(program), page)
    profile = tempfile.mkdtemp(prefix="korvenel-browser-")
    process = None
    try:
        process, port = start_chromium(profile)
        tab = Page(port)
        tab.call("Runtime.enable")
        tab.call("Emulation.setDeviceMetricsOverride", width=1024, height=768,
                 deviceScaleFactor=arguments.device_scale, mobile=False)
        tab.call("Emulation.setFocusEmulationEnabled", enabled=True)
        tab.call("Page.navigate", url=f"http://127.0.0.1:{server.server_port}/run.html")
        deadline = time.monotonic() + arguments.timeout
        while (code := tab.exit_code()) is None:
            if time.monotonic() > deadline:
                print(f"browser_runner: {arguments.program} did not end within "
                      f"{arguments.timeout:g} s", file=sys.stderr)
                return 1
            time.sleep(0.05)
        return int(code)
    finally:
        if process:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
