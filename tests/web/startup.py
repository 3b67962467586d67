#!/usr/bin/env python3
"""startup.py FOLDER: a browser that lacks what the page needs, and a page whose program cannot
start, show a message in the page that says why, instead of a blank page; where reloading
cannot help, the page does not register its service worker to load itself again."""

import contextlib
import os
import shutil
import tempfile
import page
from browser import wait_until
from page import KorvenelPage, PageTest, Server

ERROR = "document.getElementById('korvenel-error')"
# What the page shows: the message when its element is visible, and whether a window is up.
SHOWN = f"""(() => {{
  const error = {ERROR}, box = error.getBoundingClientRect();
  return {{message: !error.hidden && box.width > 0 && box.height > 0 ? error.textContent : null,
           window: document.getElementById('korvenel-window') !== null}};
}})()"""
REGISTRATIONS = "navigator.serviceWorker.getRegistrations().then(r => r.length)"

# (case, script run before the page's own, file taken away from the served folder, a server
# that sends no isolation headers, words the message must hold)
CASES = (
    ("no shared memory", "delete window.SharedArrayBuffer", None, False,
     "it lacks SharedArrayBuffer"),
    ("no Atomics.waitAsync", "delete Atomics.waitAsync", None, False,
     "it lacks Atomics.waitAsync"),
    ("no Atomics.waitAsync, no headers", "delete Atomics.waitAsync", None, True,
     "it lacks Atomics.waitAsync"),
    ("no program script", None, "korvenel.js", False,
     "the program could not start: korvenel.js did not load"),
    ("no program module", None, "korvenel.wasm", False, "the program could not start"),
)


class StartupTest(PageTest):
    def test_a_page_that_cannot_run_says_why(self):
        for case, before_load, missing, plain, words in CASES:
            with self.subTest(case=case):
                with contextlib.ExitStack() as stack:
                    server = self.server
                    if missing or plain:
                        server = stack.enter_context(
                            Server(self.folder_without(missing), plain=plain))
                    p = KorvenelPage(server.url, before_load=before_load, engine=self.engine)
                    stack.callback(p.close)
                    shown = wait_until(f"a message ({case})", lambda: self.message(p))
                    self.assertTrue(shown["message"].startswith("korvenel: "), shown["message"])
                    self.assertFalse(shown["message"].startswith("korvenel: korvenel:"),
                                     shown["message"])
                    self.assertIn(words, shown["message"])
                    self.assertFalse(shown["window"], "a window came up after all")
                    self.assertEqual(p.browser.evaluate(REGISTRATIONS), 0,
                                     "the page registered its service worker")

    @staticmethod
    def message(p):
        """What the page shows once it shows a message, else None."""
        shown = p.browser.evaluate(SHOWN)
        return shown if shown["message"] else None

    def folder_without(self, missing):
        """The served folder, or a copy of it without the file missing."""
        if not missing:
            return page.SERVED
        folder = tempfile.mkdtemp(prefix="korvenel-web-")
        self.addCleanup(shutil.rmtree, folder)
        shutil.copytree(page.SERVED, folder, dirs_exist_ok=True)
        os.remove(os.path.join(folder, missing))
        return folder


if __name__ == "__main__":
    page.main()
