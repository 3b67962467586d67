#!/usr/bin/python3
"""Runs a test program built for the web page (PROGRAM.js, emscripten) in a headless browser,
Chromium or Firefox: CTest's emulator for the test programs that need a page. It serves the
program's folder with the headers that give a page's threads shared memory (tests/web/server.py,
the server of scripts/serve-web), opens a page of its own that loads the program (with a
<div id="korvenel"> for the window, as web/index.html has), prints what the program prints, and
exits with the program's exit code; 1 when the page throws, the program aborts, or it does not
end within --timeout seconds.

    tests/browser_runner.py [--engine chromium|firefox] [--device-scale N] [--timeout S]
                            PROGRAM.js [ARGUMENTS...]

The engine is --engine's, else KORVENEL_WEB_ENGINE's, else Chromium. The page is 1024 by 768 CSS
pixels at N device pixels each (the browser's own device pixel ratio), and has the keyboard's
focus as a page in front would. The browser is driven through tests/web/browser.py.
"""

import argparse
import html
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "web"))
import server  # noqa: E402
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
    web = server.start(os.path.dirname(program),
                       {"/run.html": (page.encode(), server.TYPES[".html"])})
    browser = None
    try:
        browser = Browser(arguments.engine, device_scale=arguments.device_scale, width=1024,
                          height=768)
        browser.navigate(web.url + "run.html")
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
        web.shutdown()
        web.server_close()


if __name__ == "__main__":
    sys.exit(main())
