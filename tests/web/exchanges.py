#!/usr/bin/env python3
"""exchanges.py FOLDER: in a race slowed at every copy into the canvas, each exchange is on
the screen before its worker goes on: after every run of copies each panel shows its sort's
data after exactly as many exchanges as the copies that touched it carry, in order, and at the
end all of them, the sorted data."""

import page
import sorts
from page import COPY_RECORDER, PageTest

# Each copy into the canvas takes this much longer, so that a worker that went on before its
# exchange was shown would be seen ahead of the picture.
SLOW_MS = 0.25


def follow(panel, values, readings):
    """Checks a panel's readings (copies that had touched it, bar lengths) against its sort's
    exchanges on values: each reading shows the data after the exchanges whose rows those
    copies are, each row an exchange draws on being one copy. Returns the last reading's
    exchange count and the sort's total, or raises AssertionError naming the first reading that
    does not fit."""
    exchanges = sorts.PANEL_SORTS[panel](values)
    states = sorts.states(values, exchanges)
    # After k exchanges the panel has had rows[k] row copies: an exchange copies each row it
    # drew on, which is each of its rows but one whose bar is empty before and after (a value
    # of 0 draws nothing).
    rows = [0]
    for k, (i, j) in enumerate(exchanges):
        drawn = {r for r in (i, j) if states[k][r] or states[k + 1][r]}
        rows.append(rows[-1] + len(drawn))
    at = {}
    for k, count in enumerate(rows):
        at.setdefault(count, []).append(k)
    done = 0
    for n, (copies, lengths) in enumerate(readings):
        fits = [k for k in at.get(copies, []) if k >= done and list(states[k]) == lengths]
        if not fits:
            ahead = [k for k, s in enumerate(states) if list(s) == lengths]
            where = f"the data after exchange(s) {ahead[:3]}" if ahead else "no state of the sort"
            if sorted(lengths) != sorted(values):
                where = "not a permutation of the data"
            raise AssertionError(f"panel {panel}, reading {n}: after {copies} copies it shows "
                                 f"{where}; {done} exchanges were shown before, after "
                                 f"{rows[done]} copies; the next exchanges (positions): "
                                 f"{exchanges[done:done + 4]}")
        done = fits[0]
    return done, len(exchanges)


class ExchangeTest(PageTest):
    def test_every_exchange_is_shown_before_its_worker_goes_on(self):
        p = self.open_page(before_load=COPY_RECORDER)
        data = p.wait_first_data()
        p.record_copies(SLOW_MS)
        result = p.run_once(data)
        touched, readings = p.recorded_copies()
        self.assertEqual(result, sorted(data))
        for panel in range(3):
            with self.subTest(panel=panel):
                mine = [(c, lengths) for i, c, lengths in readings if i == panel]
                self.assertTrue(mine, "no copy touched the panel")
                shown, total = follow(panel, data, mine)
                self.assertEqual(shown, total, "the last picture lacks exchanges")
                self.assertEqual(mine[-1][0], touched[panel], "copies after the last reading")


if __name__ == "__main__":
    page.main()
