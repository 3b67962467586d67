// Drives one headless browser, Chromium (over the DevTools protocol) or Firefox (over WebDriver
// BiDi), with one page, through puppeteer-core, for tests/web/browser.py. It reads one request
// a line on stdin, {"op": NAME, ...arguments}, and writes one answer a line on stdout: {"value":
// ...} or {"error": TEXT}. The page's console messages, uncaught exceptions and failed loads
// are collected as they come and handed over by the "events" request.
//
//   node driver.mjs    then {"op": "launch", "engine": "chromium"|"firefox", "executable": PATH,
//                      "width": W, "height": H, "deviceScale": N, "extraArgs": [...]} first

import readline from 'node:readline';

import puppeteer from 'puppeteer-core';

let browser = null;
let page = null;
let events = {console: [], exceptions: []};

// Chromium's flags: no network of its own beyond the page's server, no first-run work, no
// throttling of a page in the background. A fresh profile is puppeteer's temporary folder.
function chromiumArguments(request) {
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--mute-audio', '--disable-renderer-backgrounding',
    '--disable-background-timer-throttling', '--hide-scrollbars',
    `--window-size=${request.width},${request.height}`,
    `--force-device-scale-factor=${request.deviceScale}`,
    // A screen large enough for the window at every ratio (the window stays on the screen).
    '--screen-info={4096x4096}', ...request.extraArgs,
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

// Firefox's preferences on top of puppeteer's own for automation (which already stop updates,
// safe browsing and first-run pages): the device pixel ratio, and no telemetry, captive portal
// or connectivity checks, prefetching or remote settings of its own.
function firefoxPreferences(request) {
  return {
    'layout.css.devPixelsPerPx': String(request.deviceScale),
    'app.update.enabled': false,
    'app.update.auto': false,
    'toolkit.telemetry.enabled': false,
    'toolkit.telemetry.unified': false,
    'toolkit.telemetry.archive.enabled': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'datareporting.healthreport.uploadEnabled': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
    'network.dns.disablePrefetch': true,
    'network.prefetch-next': false,
    'network.predictor.enabled': false,
    'services.settings.server': 'data:,',
    'browser.safebrowsing.update.enabled': false,
    'extensions.getAddons.cache.enabled': false,
    'browser.newtabpage.enabled': false,
    'browser.startup.page': 0,
    // A page in the background keeps its timers at full speed, as Chromium's flags ask.
    'dom.min_background_timeout_value': 0,
  };
}

function record(kind, text) {
  events[kind].push(text);
}

async function launch(request) {
  if (request.engine === 'chromium') {
    browser = await puppeteer.launch({
      browser: 'chrome', executablePath: request.executable, ignoreDefaultArgs: true,
      args: chromiumArguments(request), pipe: true, defaultViewport: null,
      handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,
    });
  } else if (request.engine === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: request.executable, headless: true,
      args: [`--window-size=${request.width},${request.height}`, ...request.extraArgs],
      extraPrefsFirefox: firefoxPreferences(request), defaultViewport: null,
      handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,
    });
  } else {
    throw new Error(`no such engine: ${request.engine}`);
  }
  // A page of its own, opened once the browser is up: the browser's first one may still be
  // loading about:blank, and Firefox's first window never gets the focus headless, where a
  // new tab has it and its document gets focus and blur.
  const first = await browser.pages();
  page = await browser.newPage();
  for (const other of first) await other.close();
  page.setDefaultTimeout(request.timeoutMs);
  page.on('console', (message) => {
    const type = message.type();
    // The browser asks for /favicon.ico of its own accord; the page's icon is its own.
    if ((message.location()?.url ?? '').endsWith('/favicon.ico')) return;
    record('console', [type, message.text()]);
  });
  page.on('pageerror', (error) => record('exceptions', String(error?.stack ?? error)));
  page.on('response', (response) => {
    const url = response.url();
    if (response.status() >= 400 && !url.endsWith('/favicon.ico'))
      record('console', ['error', `${response.status()} ${response.statusText()} ${url}`]);
  });
  await fitViewport(request.width, request.height);
  if (request.engine === 'chromium') {
    // A headless page never has the system's focus of its own; the page behaves as the
    // focused one of a desktop browser, and its elements get focus and blur.
    const session = await page.createCDPSession();
    await session.send('Emulation.setFocusEmulationEnabled', {enabled: true});
  }
  return {pid: browser.process().pid, version: await browser.version()};
}

// Sizes the window so that the page's viewport is width by height CSS pixels, or the nearest
// to it that holds it where the window's whole units do not give it exactly (at some
// fractional ratios): a headless window keeps room for bars of the browser's own, and
// Firefox's starts at a size of its own. The window, not an emulated viewport, so that the
// page sees the browser's real metrics.
async function fitViewport(width, height) {
  const windowId = await page.windowId();
  // The viewport's size once it differs from before, or after 30 frames of the page where it
  // stays: the window's new size reaches the page some frames after the change.
  const inner = (before = [-1, -1]) => page.evaluate(`new Promise((done) => {
    let frames = 0;
    const look = () => {
      if (innerWidth !== ${before[0]} || innerHeight !== ${before[1]} || ++frames > 30)
        done([innerWidth, innerHeight]);
      else
        requestAnimationFrame(look);
    };
    look();
  })`);
  let [innerWidth, innerHeight] = await inner();
  let bounds = await browser.getWindowBounds(windowId);
  const resize = async (windowWidth, windowHeight) => {
    await browser.setWindowBounds(windowId,
                                  {windowState: 'normal', width: windowWidth, height: windowHeight});
    [innerWidth, innerHeight] = await inner([innerWidth, innerHeight]);
    bounds = await browser.getWindowBounds(windowId);
  };
  // The window's bars keep their size: the window grows or shrinks by what the viewport lacks,
  // a unit more or less where whole units step over the size wanted.
  let best = null;
  for (const step of [0, 0, 0, 1, -1, 2, -2]) {
    await resize(bounds.width + width - innerWidth + (innerWidth === width ? 0 : step),
                 bounds.height + height - innerHeight + (innerHeight === height ? 0 : step));
    const miss = Math.abs(innerWidth - width) + Math.abs(innerHeight - height);
    if (miss === 0) return;
    if (innerWidth >= width && innerHeight >= height && (!best || miss < best.miss))
      best = {miss, width: bounds.width, height: bounds.height};
  }
  if (best) await resize(best.width, best.height);
}

// Mouse events by their DevTools names.
async function mouse(request) {
  const options = {button: request.button === 'none' ? 'left' : request.button};
  await page.mouse.move(request.x, request.y);
  if (request.kind === 'mousePressed') await page.mouse.down(options);
  else if (request.kind === 'mouseReleased') await page.mouse.up(options);
  else if (request.kind !== 'mouseMoved') throw new Error(`no such mouse event: ${request.kind}`);
}

const operations = {
  launch,
  async navigate(request) {
    const response = await page.goto(request.url, {waitUntil: 'load'});
    if (response && !response.ok() && response.status() !== 304)
      throw new Error(`cannot load ${request.url}: status ${response.status()}`);
  },
  async addScript(request) {
    await page.evaluateOnNewDocument(request.source);
  },
  async evaluate(request) {
    // The expression's value, as JSON; undefined becomes null.
    const value = await page.evaluate(request.expression);
    return value === undefined ? null : value;
  },
  async screenshot(request) {
    return await page.screenshot({
      encoding: 'base64', type: 'png', captureBeyondViewport: false,
      ...(request.clip ? {clip: request.clip} : {}),
    });
  },
  mouse,
  // The page's accessibility tree as puppeteer gives it (Chromium only: it reads the tree
  // over the DevTools protocol), every node with interestingOnly false.
  async accessibility(request) {
    return await page.accessibility.snapshot({interestingOnly: request.interestingOnly ?? true});
  },
  // The ids of the elements whose computed role and accessible name are the request's, as
  // the browser's accessibility engine finds them (Firefox: WebDriver BiDi's accessibility
  // locator); a text's is its element's.
  async ariaQuery(request) {
    const found = await page.$$(`::-p-aria([name=${JSON.stringify(request.name)}]` +
                                `[role=${JSON.stringify(request.role)}])`);
    const ids = [];
    for (const element of found) {
      ids.push(await element.evaluate((e) => (e.nodeType === Node.TEXT_NODE ? e.parentElement : e).id));
      await element.dispose();
    }
    return ids;
  },
  async key(request) {
    await page.keyboard.press(request.key);
  },
  async events() {
    const taken = events;
    events = {console: [], exceptions: []};
    return taken;
  },
  async close() {
    if (browser) await browser.close();
    browser = null;
  },
};

async function answer(line) {
  let request;
  try {
    request = JSON.parse(line);
    const operation = operations[request.op];
    if (!operation) throw new Error(`no such request: ${request.op}`);
    if (request.op !== 'launch' && !page) throw new Error('no browser launched');
    const value = await operation(request);
    return {value: value ?? null};
  } catch (error) {
    return {error: String(error?.message ?? error)};
  }
}

const input = readline.createInterface({input: process.stdin, terminal: false});
for await (const line of input) {
  if (!line.trim()) continue;
  const reply = await answer(line);
  process.stdout.write(JSON.stringify(reply) + '\n');
  if (line.includes('"close"') && !browser) break;
}
if (browser) await browser.close().catch(() => {});
process.exit(0);
