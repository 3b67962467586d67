#!/usr/bin/env python3
"""web_bench.py FOLDER OUTPUT: the web page served from FOLDER (build-web/), measured in headless
Chromium; writes "name value" lines to OUTPUT for bench/report.py.

- web/round_trip/program (us): an exchange of the page's program while one worker is left (the
  bubble sort's last phase of a race): the time between its successive exchanges' copies into
  the canvas, median over the phase, median over the races.
- web/round_trip/bare (us): in the same page, a bare hand-off between two threads (two workers
  over a SharedArrayBuffer, Atomics.wait and notify), there and back.
- web/round_trip/relay (us): the same with the second thread handing over to the browser's
  thread, which waits for a word of shared memory with Atomics.waitAsync, copies two rows into a
  canvas and lets it go on, as each exchange's present does.
- web/startup_ms/program (ms): from the page's navigation to the first copy into the window.
- web/startup_ms/bare (ms): from the navigation until korvenel.wasm has arrived.
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page import COPY_RECORDER, KorvenelPage, Server  # noqa: E402

RACES = 5
LOADS = 5
HAND_OFFS = 2000

# The two threads of the bare hand-off, in one worker script: "a" hands the turn to "b" and
# waits for it back, HAND_OFFS times, and reports the mean in microseconds; "b" gives it back
# at once, or, when relay is set, after handing word 1 to the browser's thread and waiting
# until it has copied.
HAND_OFF = r"""(relay, count) => new Promise((done) => {
  const source = `onmessage = (e) => {
    const [s, role, n, relay] = e.data;
    if (role === 'a') {
      const start = performance.now();
      for (let i = 0; i < n; ++i) {
        Atomics.store(s, 0, 1);
        Atomics.notify(s, 0);
        while (Atomics.load(s, 0) === 1) Atomics.wait(s, 0, 1);
      }
      postMessage(1000 * (performance.now() - start) / n);
      Atomics.store(s, 0, 2);
      Atomics.notify(s, 0);
    } else {
      for (;;) {
        while (Atomics.load(s, 0) === 0) Atomics.wait(s, 0, 0);
        if (Atomics.load(s, 0) === 2) return;
        if (relay) {
          Atomics.store(s, 1, 1);
          Atomics.notify(s, 1);
          while (Atomics.load(s, 1) === 1) Atomics.wait(s, 1, 1);
        }
        Atomics.store(s, 0, 0);
        Atomics.notify(s, 0);
      }
    }
  };`;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const s = new Int32Array(new SharedArrayBuffer(8));
  const a = new Worker(url), b = new Worker(url);
  const canvas = document.createElement('canvas');
  canvas.width = 177;
  canvas.height = 233;
  const context = canvas.getContext('2d', {alpha: false});
  const rows = new Uint8Array(new SharedArrayBuffer(2 * 177 * 4));
  // The browser's thread waits for the word with Atomics.waitAsync, as the page's presents do.
  let serving = true;
  const serve = () => {
    if (!serving) return;
    if (Atomics.load(s, 1) === 1) {
      for (let r = 0; r < 2; ++r) {
        const image = context.createImageData(177, 1);
        image.data.set(rows.subarray(r * 177 * 4, (r + 1) * 177 * 4));
        context.putImageData(image, 0, 2 * r + 1);
      }
      Atomics.store(s, 1, 0);
      Atomics.notify(s, 1);
    }
    const waiting = Atomics.waitAsync(s, 1, 0);
    if (waiting.async) waiting.value.then(serve);
    else Promise.resolve().then(serve);
  };
  if (relay) serve();
  a.onmessage = (e) => {
    serving = false;
    Atomics.store(s, 1, 2);
    Atomics.notify(s, 1);
    a.terminate();
    setTimeout(() => { b.terminate(); URL.revokeObjectURL(url); done(e.data); }, 50);
  };
  b.postMessage([s, 'b', count, relay]);
  a.postMessage([s, 'a', count, relay]);
})"""


def race_round_trip(page, data):
    """The median time between the bubble sort's exchanges while it runs alone (us)."""
    page.record_copies(times_only=True)
    result = page.run_once(data)
    times = page.browser.evaluate("korvenelCopies.times")
    alone_from = max(times[1][-1], times[2][-1])
    # Two copies an exchange, made together.
    starts = [t for t in times[0][::2] if t > alone_from]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    if len(gaps) < 100:
        raise AssertionError(f"the bubble sort ran alone for only {len(gaps)} exchanges")
    return 1000 * statistics.median(gaps), result


def startup(server):
    """(first copy, korvenel.wasm arrived), in ms from the navigation, of one fresh load."""
    page = KorvenelPage(server.url, before_load=COPY_RECORDER)
    try:
        page.wait_first_data()
        first = page.browser.evaluate("korvenelCopies.first")
        wasm = page.browser.evaluate("performance.getEntriesByType('resource')"
                                     ".find(e => e.name.endsWith('/korvenel.wasm')).responseEnd")
        return first, wasm
    finally:
        page.close()


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} FOLDER OUTPUT")
    folder, output = sys.argv[1:]
    program, bare, relay, first, wasm = [], [], [], [], []
    with Server(folder) as server:
        page = KorvenelPage(server.url, before_load=COPY_RECORDER)
        try:
            data = page.wait_first_data()
            # Interleaved, so that a figure and its baselines share the machine's moments.
            for _ in range(RACES):
                trip, data = race_round_trip(page, data)
                program.append(trip)
                bare.append(page.browser.evaluate(f"({HAND_OFF})(false, {HAND_OFFS})", True))
                relay.append(page.browser.evaluate(f"({HAND_OFF})(true, {HAND_OFFS})", True))
        finally:
            page.close()
        for _ in range(LOADS):
            f, w = startup(server)
            first.append(f)
            wasm.append(w)
    figures = {
        "web/round_trip/program": statistics.median(program),
        "web/round_trip/bare": statistics.median(bare),
        "web/round_trip/relay": statistics.median(relay),
        "web/startup_ms/program": statistics.median(first),
        "web/startup_ms/bare": statistics.median(wasm),
    }
    with open(output, "w") as f:
        for name, value in figures.items():
            f.write(f"{name} {value:.6g}\n")
    for name, value in figures.items():
        print(f"{name} {value:.6g}")


if __name__ == "__main__":
    main()
