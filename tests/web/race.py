#!/usr/bin/env python3
"""race.py FOLDER: the page served from FOLDER shows the window as the desktop does at 96
pixels per inch, races from a click or from the keyboard, shows fresh data on the next press,
and its threads sleep once a race is over."""

import time

import page
from browser import thread_times, thread_wakes
from page import CANVAS, CAPTION, COPY_RECORDER, LAYOUT, PageTest, window_view

# A window is idle when the page's workers (the program's threads, Chromium's "DedicatedWorker"
# threads, Firefox's "DOM Worker" ones) neither wake nor run over the idle time (but for
# Firefox's own timer, below), the renderer's main thread (which relays events and copies
# frames) wakes no more than a few times for the browser's own timers (a page polling on a
# timer or drawing every animation frame wakes it 20 to 120 times in 2 s), and the renderer as
# a whole uses at most a few clock ticks (10 ms each) for the browser's housekeeping: under load
# from other work, its compositor and main thread have been charged a tick each while winding
# down after the race.
IDLE_SECONDS = 2
MAIN_THREAD_WAKES = 10
IDLE_TICKS = 5
WORKER_THREADS = {"chromium": "DedicatedWorker", "firefox": "DOM Worker"}
# Firefox wakes a worker that waits in its event loop for a garbage collection timer of its own
# about once a second; a worker that polled or drew every frame would wake 20 to 120 times.
WORKER_WAKES = {"chromium": 0, "firefox": 2 * IDLE_SECONDS}
# A woken worker may be charged the clock tick it was running in; under load one of Firefox's
# was, once.
WORKER_TICKS = {"chromium": 0, "firefox": 1}


class WindowTest(PageTest):
    def test_window_at_the_layouts_pixels(self):
        p = self.open_page()
        self.assertIs(p.browser.evaluate("crossOriginIsolated"), True)
        data = p.wait_first_data()
        picture = p.picture()
        self.assertEqual((picture.width, picture.height), LAYOUT.client)
        self.assertEqual(len(data), window_view.BAR_COUNT)
        self.assertEqual(window_view.background_faults(picture, LAYOUT), [])
        self.assertEqual(window_view.button_state(picture, LAYOUT), "enabled")
        self.assertEqual(p.browser.evaluate("document.title"), CAPTION)
        # Centred in the viewport, one canvas pixel a CSS pixel at a device pixel ratio of 1.
        left, top, width, height, pw, ph = p.browser.canvas_box(CANVAS)
        view_w, view_h = p.browser.evaluate("[innerWidth, innerHeight]")
        self.assertEqual((width, height), (pw, ph))
        self.assertLessEqual(abs(left - (view_w - width) / 2), 1)
        self.assertLessEqual(abs(top - (view_h - height) / 2), 1)
        # Served with the headers, the page needs no service worker.
        self.assertEqual(p.browser.evaluate(
            "navigator.serviceWorker.getRegistrations().then(r => r.length)", await_promise=True),
            0)
        # The window has the keyboard from the start, on the element of its focused control,
        # Start.
        p.browser.wait_for("the window's Start to take the keyboard",
                           "document.activeElement === "
                           "document.querySelector('#korvenel-view button')")


class RaceTest(PageTest):
    def test_click_races_all_three_and_the_next_press_shows_fresh_data_first(self):
        p = self.open_page(before_load=COPY_RECORDER)
        data = p.wait_first_data()
        first = p.run_once(data)
        self.assertEqual(first, sorted(data))
        picture = p.picture()
        self.assertEqual(window_view.button_outline(picture, LAYOUT), "raised",
                         "Start came back with the focus")

        # The panels keep the sorted data until the next press, which deals a new set and
        # shows it in all three panels before any exchange.
        p.record_copies()
        second = p.run_once(first)
        _, readings = p.recorded_copies()
        firsts = [next((lengths for i, _, lengths in readings if i == panel), None)
                  for panel in range(3)]
        self.assertIsNotNone(firsts[0], "the second press copied nothing into the panels")
        self.assertEqual(firsts, [firsts[0]] * 3, "the panels did not start on the same data")
        self.assertNotEqual(firsts[0], first, "the second press kept the old data")
        self.assertEqual(second, sorted(firsts[0]))

    def test_keyboard_starts_a_race(self):
        # Tab takes the focus to Start, Space and Enter press it; a race leaves Start without
        # the focus, so each press needs its Tab.
        p = self.open_page()
        data = p.wait_first_data()
        for key in ("Space", "Enter"):
            with self.subTest(key=key):
                p.browser.key("Tab")
                p.picture_when("Start to take the focus",
                               lambda pic: window_view.button_outline(pic, LAYOUT) == "marked"
                               or None)
                data = p.run_once(data, start=lambda: p.browser.key(key))
                self.assertEqual(data, sorted(data))

    def test_threads_sleep_after_a_race(self):
        p = self.open_page()
        p.run_once(p.wait_first_data())
        # The last worker hands Start back just before it ends.
        time.sleep(0.5)
        pids = p.browser.renderer_pids()
        self.assertTrue(pids, "no renderer process found")
        before, woken_before = thread_times(pids), thread_wakes(pids)
        time.sleep(IDLE_SECONDS)
        after, woken_after = thread_times(pids), thread_wakes(pids)
        def grown(table_before, table_after, keep):
            return {f"{name} {tid}": n - table_before.get((pid, tid, name), 0)
                    for (pid, tid, name), n in table_after.items()
                    if keep(pid, tid, name) and n != table_before.get((pid, tid, name), 0)}
        workers = lambda pid, tid, name: name == WORKER_THREADS[self.engine]
        self.assertTrue(any(workers(*key) for key in before), "no worker thread of the page found")
        woken = grown(woken_before, woken_after, workers)
        self.assertLessEqual(max(woken.values(), default=0), WORKER_WAKES[self.engine],
                             f"page workers that woke while idle (times, over {IDLE_SECONDS} s): "
                             f"{woken}")
        ran = grown(before, after, workers)
        self.assertLessEqual(max(ran.values(), default=0), WORKER_TICKS[self.engine],
                             f"page workers that ran while idle (ticks, over {IDLE_SECONDS} s): "
                             f"{ran}")
        main_wakes = grown(woken_before, woken_after, lambda pid, tid, name: pid == tid)
        self.assertLessEqual(max(main_wakes.values(), default=0), MAIN_THREAD_WAKES,
                             f"the renderer's main thread woke (times, over {IDLE_SECONDS} s): "
                             f"{main_wakes}")
        busy = grown(before, after, lambda pid, tid, name: True)
        self.assertLessEqual(sum(busy.values()), IDLE_TICKS,
                             f"threads that ran while idle (ticks, over {IDLE_SECONDS} s): {busy}")


if __name__ == "__main__":
    page.main()
