#!/usr/bin/env python3
"""accessible.py FOLDER: what assistive technology finds of the page served from FOLDER. The
browser's accessibility tree (Chromium's whole, through puppeteer's snapshot; in Firefox the
elements its accessibility engine finds by role and name) holds the window as a region named
Korvenel, the three captions as text, the panels as images named after them and described as
unsorted, sorting or sorted, and Start as a button; the elements lie over what the canvas
draws and draw nothing; a click of the button's element (a screen reader's press) races to
sorted with Start unavailable between; keys and the mouse still go to the program alone."""

import json

import page
import window_layout
from browser import wait_until
from page import CANVAS, CAPTION, COPY_RECORDER, LAYOUT, PageTest, window_view

VIEW = "#korvenel-view"
START = f"{VIEW} button"
CAPTIONS = ("Bubble Sort", "Selection Sort", "Quick Sort")

# Page script that records, from the start, every change of the window's accessible elements
# (attributes, text, elements added or removed) and every click of Start's element, for the
# tests to read as korvenelNodes.
NODE_RECORDER = """(() => {
  const log = {changes: [], clicks: 0};
  window.korvenelNodes = log;
  const describe = (node) => {
    const element = node.nodeType === Node.TEXT_NODE ? node.parentElement : node;
    return element.id || element.tagName;
  };
  const observer = new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'attributes' && r.target.id === 'korvenel-window') continue;
      if (r.type === 'attributes')
        log.changes.push([describe(r.target), r.attributeName,
                          r.target.getAttribute(r.attributeName)]);
      else if (r.type === 'characterData')
        log.changes.push([describe(r.target), 'text', r.target.data]);
      else
        log.changes.push([describe(r.target), 'children',
                          r.target.textContent || r.addedNodes.length]);
    }
  });
  document.addEventListener('DOMContentLoaded', () => {
    observer.observe(document.getElementById('korvenel'), {
      subtree: true, attributes: true, characterData: true, childList: true});
  });
  document.addEventListener('click', (e) => {
    if (e.target.closest && e.target.closest('%(start)s')) ++log.clicks;
  }, true);
})();""" % {"start": START}

# The elements' boxes relative to the canvas's, in CSS pixels, and their ids by what they stand
# for: [[left, top, width, height] of each panel], [[left, top] of each caption], Start's box.
BOXES = """(() => {
  const view = document.querySelector('%(view)s'), canvas = view.querySelector('canvas');
  const origin = canvas.getBoundingClientRect();
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return [r.left - origin.left, r.top - origin.top, r.width, r.height];
  };
  const images = [...view.querySelectorAll('[role="img"]')];
  const texts = [...view.querySelectorAll('div.korvenel-node:not([role])')];
  return [images.map(box), texts.map((e) => box(e).slice(0, 2)),
          box(view.querySelector('button')), texts.map((e) => e.textContent)];
})()""" % {"view": VIEW}


def region_children(tree):
    """The children of the snapshot's region named by the caption, the canvas left out, as
    (role, name, description, disabled, focused)."""
    regions = [n for n in tree.get("children", []) if n.get("role") == "region"]
    assert len(regions) == 1, f"not one region at the top of the page: {json.dumps(tree)}"
    assert regions[0].get("name") == CAPTION, regions[0]
    return [(n.get("role"), n.get("name"), n.get("description", ""), n.get("disabled", False),
             n.get("focused", False))
            for n in regions[0].get("children", []) if n.get("role") != "Canvas"]


def expected_children(description, disabled=False, focused=True):
    """The region's children in reading order: the captions' row, the panels', Start."""
    return ([("StaticText", name, "", False, False) for name in CAPTIONS] +
            [("image", name, description, False, False) for name in CAPTIONS] +
            [("button", "Start Sorting", "", disabled, focused and not disabled)])


class AccessibleTest(PageTest):
    def open_recorded(self, **options):
        p = self.open_page(before_load=COPY_RECORDER + NODE_RECORDER, **options)
        data = p.wait_first_data()
        # The window gets the keyboard once it is shown; Start's element takes it from there.
        p.browser.wait_for("Start's element to take the keyboard",
                           f"document.activeElement === document.querySelector('{START}')")
        return p, data

    def snapshot_children(self, p):
        return region_children(p.browser.accessibility_tree())

    def assert_found_by_role_and_name(self, p):
        """What the browser's accessibility engine finds by role and name, in either engine."""
        ids = {(role, name): p.browser.aria_query(role, name)
               for role, name in [("region", CAPTION), ("button", "Start Sorting")] +
               [("image", name) for name in CAPTIONS]}
        self.assertEqual(ids[("region", CAPTION)], [VIEW[1:]])
        for (role, name), found in ids.items():
            self.assertEqual(len(found), 1, f"{role} {name!r}: {found}")
        self.assertEqual(len({found[0] for found in ids.values()}), len(ids),
                         f"two names on one element: {ids}")
        self.assertEqual(ids[("button", "Start Sorting")],
                         [p.browser.evaluate("document.activeElement.id")])

    def test_tree_holds_the_window_its_captions_panels_and_start_over_what_they_stand_for(self):
        p, _ = self.open_recorded()
        self.assert_found_by_role_and_name(p)
        if self.engine == "chromium":
            self.assertEqual(self.snapshot_children(p), expected_children("unsorted"))
        # Each element lies over what it stands for, at the layout's pixels (one a CSS pixel
        # here), and the captions' elements hold their text in the order of the row.
        panels, captions, start, texts = p.browser.evaluate(BOXES)
        self.assertEqual(texts, list(CAPTIONS))
        self.assertEqual([tuple(b) for b in panels], [tuple(b) for b in LAYOUT.panels])
        self.assertEqual([tuple(c) for c in captions], [tuple(c) for c in LAYOUT.labels])
        self.assertEqual(tuple(start), tuple(LAYOUT.button))
        # The mouse goes through them to the canvas.
        cx, cy = LAYOUT.button_centre()
        self.assertEqual(p.browser.evaluate(
            f"(() => {{ const r = document.querySelector('{CANVAS}').getBoundingClientRect();"
            f" return document.elementFromPoint(r.left + {cx}, r.top + {cy}).id; }})()"),
            CANVAS[1:])
        # They draw nothing, Start's focused element no ring: the page shows the same pixels
        # with them made invisible.
        shown = p.browser.screenshot(CANVAS)
        p.browser.evaluate(f"document.querySelectorAll('{VIEW} .korvenel-node')"
                           ".forEach((e) => { e.style.opacity = '0'; })")
        self.assertTrue(p.browser.screenshot(CANVAS).data == shown.data,
                        "the accessible elements changed the page's pixels")
        self.assertEqual(window_view.button_outline(p.picture(), LAYOUT), "marked")

    def test_elements_follow_the_canvas_at_other_ratios(self):
        # CSS pixels are the layout's device pixels over the ratio.
        for scale in (1.5, 2.0):
            with self.subTest(scale=scale):
                p = self.open_page(device_scale=scale)
                picture = p.picture_when("the window", lambda pic: pic)[0]
                layout = window_layout.of_client((picture.width, picture.height))
                panels, captions, start, _ = p.browser.wait_for(
                    "the accessible elements",
                    f"document.querySelector('{START}') && ({BOXES})")
                css = lambda box: tuple(round(v, 2) for v in box)
                over = lambda rect: tuple(round(v / scale, 2) for v in rect)
                self.assertEqual([css(b) for b in panels], [over(b) for b in layout.panels])
                self.assertEqual([css(c) for c in captions], [over(c) for c in layout.labels])
                self.assertEqual(css(start), over(layout.button))

    def test_pressing_starts_element_races_to_sorted_with_start_unavailable_between(self):
        p, data = self.open_recorded()
        # Each copy into the canvas takes a little longer, so that the race lasts for Start's
        # unavailable state to be read from the tree.
        p.record_copies(slow_ms=2, times_only=True)
        p.browser.evaluate("korvenelNodes.changes = []")
        seen_unavailable = []

        def press():
            p.browser.evaluate(f"document.querySelector('{START}').click()")
            if self.engine == "chromium":
                seen_unavailable.append(wait_until(
                    "Start to be unavailable in the tree",
                    lambda: (lambda children: children if children[-1][3] else None)(
                        self.snapshot_children(p))))
            else:
                seen_unavailable.append(p.browser.wait_for(
                    "Start's element to be disabled",
                    f"document.querySelector('{START}').disabled"))
            # A disabled element takes no click: pressing it again does nothing.
            p.browser.evaluate(f"document.querySelector('{START}').click()")

        result = p.run_once(data, start=press)
        self.assertEqual(result, sorted(data))
        if self.engine == "chromium":
            during = seen_unavailable[0]
            self.assertEqual(during[-1], ("button", "Start Sorting", "", True, False))
            self.assertIn(during[3][2], ("sorting", "sorted"))
            after = wait_until("Start to be available in the tree", lambda: (
                lambda children: children if not children[-1][3] else None)(
                    self.snapshot_children(p)))
            self.assertEqual(after, expected_children("sorted", focused=False))
        # The page was told each change once, as it was made, and nothing per exchange: Start
        # unavailable and available again, each panel sorting then sorted, the keyboard
        # handed to the canvas and back.
        p.browser.wait_for("Start's element to be enabled",
                           f"!document.querySelector('{START}').disabled")
        nodes = p.browser.evaluate("korvenelNodes")
        start_id = p.browser.evaluate(f"document.querySelector('{START}').id")
        changes = [tuple(c) for c in nodes["changes"]]
        self.assertEqual([c for c in changes if c[0] == start_id],
                         [(start_id, "disabled", ""), (start_id, "disabled", None)])
        descriptions = [c for c in changes if c[0] != start_id]
        for panel in range(3):
            about = f"korvenel-node-{panel + 1}-description"
            self.assertEqual([c[2] for c in descriptions if c[0] == about],
                             ["sorting", "sorted"], f"{about}: {changes}")
        self.assertEqual(len(changes), 2 + 3 * 2, f"changes beyond the race's own: {changes}")
        self.assertEqual(nodes["clicks"], 1, "a disabled element was clicked")

    def test_keys_and_the_mouse_press_start_through_the_program_alone(self):
        # The keyboard is on Start's element while Start has the focus, on the canvas while a
        # race runs; Space, Enter and a click at the drawn button each race once, and none
        # clicks the element. A screen reader that moves the browser's focus to Start's
        # element (here a script, while the program's focus is on no control after a race)
        # gives Start the program's focus: it draws its focus mark and Space presses it.
        p, data = self.open_recorded()
        starts = [("Space", "Tab", lambda: p.browser.key("Space")),
                  ("Enter", "Tab", lambda: p.browser.key("Enter")),
                  ("focused element", "script", lambda: p.browser.key("Space")),
                  ("mouse", None, p.click_start)]
        for name, focus, start in starts:
            with self.subTest(start=name):
                if focus == "Tab":
                    p.browser.key("Tab")
                elif focus == "script":
                    p.browser.evaluate(f"document.querySelector('{START}').focus()")
                    p.picture_when("Start's focus mark", lambda picture: (
                        window_view.button_outline(picture, LAYOUT) == "marked" or None))
                if focus:
                    p.browser.wait_for("Start's element to take the keyboard",
                                       f"document.activeElement === "
                                       f"document.querySelector('{START}')")
                data = p.run_once(data, start=start)
                self.assertEqual(data, sorted(data))
                self.assertEqual(p.browser.evaluate("document.activeElement.id"), CANVAS[1:],
                                 "Start came back with the keyboard")
        self.assertEqual(p.browser.evaluate("korvenelNodes.clicks"), 0)


if __name__ == "__main__":
    page.main()
