// What the browser tests share: the page served from build/web on 127.0.0.1, a headless
// browser driven by puppeteer-core (Debian's Chromium over CDP, Firefox ESR over WebDriver
// BiDi, found on PATH or named by QM_CHROMIUM / QM_FIREFOX), and reading the screen back
// through #screen-text as 25 rows of 80 characters. The page has no hook for tests: what the
// tests count (frames painted, tones sounded, tellings) they watch from a script of their own
// that every page runs first, through the browser's canvas, audio and DOM.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { PNG } = require('pngjs');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

const root = path.resolve(__dirname, '../..');
const pageDir = process.env.QM_WEB_DIR || path.join(root, 'build/web');
const samplesDir = path.join(root, 'build/web-samples');

// The browsers the tests run in: QM_BROWSERS=chromium (or firefox) narrows it to one.
const browsers = (process.env.QM_BROWSERS || 'chromium,firefox').split(',').filter(Boolean);

function onPath(names, fallback) {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return fallback;
}
function chromiumPath() {
  return process.env.QM_CHROMIUM || onPath(['chromium', 'chromium-browser'], '/usr/bin/chromium');
}
function firefoxPath() {
  return process.env.QM_FIREFOX || onPath(['firefox-esr', 'firefox'], '/usr/bin/firefox-esr');
}

// Firefox takes its device from preferences for the whole browser: a touch screen (coarse
// pointer, no hover, touch events) is a second browser, started when a test first asks.
const FirefoxPrefs = { 'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false };
const FirefoxTouchPrefs = {
  ...FirefoxPrefs,
  'dom.w3c_touch_events.enabled': 1,
  'ui.primaryPointerCapabilities': 1,  // coarse, without hover
  'ui.allPointerCapabilities': 1,
};
function launchFirefox(prefs) {
  return puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
    executablePath: firefoxPath(), extraPrefsFirefox: prefs,
  });
}
function launchChromium() {
  return puppeteer.launch({
    browser: 'chrome', headless: true, executablePath: chromiumPath(), pipe: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
}

// Starts the server and the browser (`name`: 'chromium' or 'firefox'); `close` ends both.
async function startRig(name = 'chromium') {
  const server = await serve(pageDir, 0);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const rig = { name, origin, server, browser: null, touchBrowser: null };
  rig.browser = await (name === 'firefox' ? launchFirefox(FirefoxPrefs) : launchChromium());
  rig.close = async () => {
    await rig.browser.close();
    if (rig.touchBrowser) await (await rig.touchBrowser).close();
    await new Promise((resolve) => server.close(resolve));
  };
  return rig;
}

// What the tests watch, run in every page before its own scripts: window.watched counts the
// screen's paints (and where the screen was at the first), the changes of #screen-text and
// of the live region, when the title was first complete, and every tone the speaker sounds.
function watch() {
  const watched = window.watched = {
    frames: 0, firstBox: null, texts: 0, titleAt: 0, narrations: 0, tones: [], onFrame: null,
  };
  const painted = (context) => {
    if (context.canvas.id !== 'screen') return;
    if (!watched.frames) watched.firstBox = context.canvas.getBoundingClientRect().toJSON();
    watched.frames++;
    if (watched.onFrame) watched.onFrame(performance.now());
  };
  const Context = CanvasRenderingContext2D.prototype;
  for (const name of ['putImageData', 'drawImage']) {
    const real = Context[name];
    Context[name] = function (...args) { const r = real.apply(this, args); painted(this); return r; };
  }
  new MutationObserver((records) => {
    for (const record of records) {
      const element = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      if (element && element.id === 'screen-text') {
        watched.texts++;
        if (!watched.titleAt && element.textContent.includes('Press any key when ready')) watched.titleAt = performance.now();
      } else if (element && element.id === 'narration' && record.type === 'childList') {
        watched.narrations++;
      }
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
  // Each change of the speaker: {at, hz, wave}, hz 0 when it stops.
  const Audio = window.BaseAudioContext && BaseAudioContext.prototype;
  if (Audio) {
    const create = Audio.createOscillator;
    Audio.createOscillator = function () {
      const oscillator = create.call(this);
      const frequency = oscillator.frequency, set = frequency.setValueAtTime, stop = oscillator.stop;
      frequency.setValueAtTime = function (hz, ...rest) {
        watched.tones.push({ at: performance.now(), hz, wave: oscillator.type });
        return set.call(this, hz, ...rest);
      };
      oscillator.stop = function (...args) {
        watched.tones.push({ at: performance.now(), hz: 0, wave: '' });
        return stop.apply(this, args);
      };
      return oscillator;
    };
  }
}

// A new page in its own context (its own storage) of the rig's browser, sized as `screen`.
// Every request the page makes is listed in page.requests, every uncaught error in
// page.failures.
async function newPage(rig, screen = { width: 1320, height: 900 }) {
  const { width, height, ...device } = screen;  // isMobile, hasTouch, deviceScaleFactor
  let browser = rig.browser;
  if (rig.name === 'firefox' && device.hasTouch) {
    rig.touchBrowser = rig.touchBrowser || launchFirefox(FirefoxTouchPrefs);
    browser = await rig.touchBrowser;
  }
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  // Firefox takes touch from its preferences, not from the viewport.
  const viewport = rig.name === 'firefox' ? { deviceScaleFactor: device.deviceScaleFactor || 1 } : { deviceScaleFactor: 1, ...device };
  await page.setViewport({ width, height, ...viewport });
  page.requests = [];
  page.failures = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.failures.push(error.message));
  await page.evaluateOnNewDocument(watch);
  return page;
}

// Waits until `fn(arg)` is true in the page, looking every 50 ms.
function until(page, fn, arg, timeout = 30000) {
  return page.waitForFunction(fn, { polling: 50, timeout }, arg);
}
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Whether the element is shown: a box, and not hidden.
function isVisible(page, selector) {
  return page.evaluate((s) => {
    const element = document.querySelector(s);
    return !!element && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  }, selector);
}
const attribute = (page, selector, name) => page.$eval(selector, (e, n) => e.getAttribute(n), name);
const textOf = (page, selector) => page.evaluate((s) => document.querySelector(s).textContent, selector);
// A key with its modifiers, written 'Control+F5'.
async function press(page, combination) {
  const parts = combination === '+' ? ['+'] : combination.split('+');
  const key = parts.pop();
  for (const modifier of parts) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
}
// Files (paths, or {name, buffer}) given to the file control as a user's choice gives them:
// its file list set, then its change event.
async function giveFiles(page, selector, files) {
  const list = (Array.isArray(files) ? files : [files]).map((file) => typeof file === 'string'
    ? { name: path.basename(file), bytes: fs.readFileSync(file).toString('base64') }
    : { name: file.name, bytes: Buffer.from(file.buffer).toString('base64') });
  await page.evaluate((s, given) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of given) transfer.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name));
    const input = document.querySelector(s);
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, selector, list);
}
// The pixels of a PNG (a screenshot): its size, and the colour at (x, y) as 'RRGGBB'.
function pixels(png) {
  const { width, height, data } = PNG.sync.read(Buffer.from(png));
  const at = (x, y) => {
    const i = (y * width + x) * 4;
    return [data[i], data[i + 1], data[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
  };
  return { width, height, at };
}
// What the status line says once the reader has ended (#restart shown), or null.
async function ended(page) {
  return page.evaluate(() => document.getElementById('restart').hidden ? null
                                                                      : document.getElementById('status').textContent);
}

// A vertical swipe with one finger from (x, fromY) to (x, toY), in `steps` moves.
async function swipe(page, x, fromY, toY, steps = 8) {
  const at = (i) => Math.round(fromY + (toY - fromY) * i / steps);
  const touch = await page.touchscreen.touchStart(x, fromY);
  for (let i = 1; i <= steps; i++) await touch.move(x, at(i));
  await touch.end();
}

// Opens the page (with `query`, e.g. '?samples=none') at the title screen.
async function openPage(rig, query = '', screen = { width: 1320, height: 900 }) {
  const page = await newPage(rig, screen);
  await page.goto(rig.origin + '/' + query);
  await waitForText(page, 'Press any key when ready');
  return page;
}

async function rows(page) {
  const text = await textOf(page, '#screen-text');
  return text.split('\n').slice(0, 25);
}

// Waits until the screen shows `text` (a string, or a function of the rows); generous
// bounds, since the machine may be loaded.
async function waitForText(page, text, timeout = 20000) {
  const test = typeof text === 'string' ? (r) => r.some((row) => row.includes(text)) : text;
  const deadline = Date.now() + timeout;
  for (;;) {
    const shown = await rows(page);
    if (test(shown)) return shown;
    if (Date.now() > deadline) {
      throw new Error(`screen never showed ${typeof text === 'string' ? JSON.stringify(text) : 'what was wanted'}:\n` +
                      shown.join('\n'));
    }
    await pause(20);
  }
}

// Waits until the program is idle: its text unchanged for 300 ms (blinking changes only
// pixels). Gives up after `timeout` ms, leaving the check that follows to fail.
async function settle(page, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let texts = -1, stable = 0;
  while (Date.now() < deadline) {
    const now = await page.evaluate(() => window.watched.texts);
    stable = now === texts ? stable + 1 : 0;
    if (stable === 2) return;  // the same text over 300 ms
    texts = now;
    await pause(150);
  }
}

// Looks again, every 100 ms for up to `timeout` ms, until `ok(value)` holds, and gives the
// last look for the check that follows: a busy machine may paint a frame or two late.
async function eventually(look, ok, timeout = 5000) {
  for (const deadline = Date.now() + timeout; ;) {
    const value = await look();
    if (ok(value) || Date.now() > deadline) return value;
    await pause(100);
  }
}

// Waits until the screen paints no frame for 600 ms (longer than a blink's half), as after
// the frame a change of blinking draws. Gives up after `timeout` ms, leaving the count that
// follows to fail.
async function quiet(page, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let frames = await page.evaluate(() => window.watched.frames);
  while (Date.now() < deadline) {
    await pause(600);
    const now = await page.evaluate(() => window.watched.frames);
    if (now === frames) return;
    frames = now;
  }
}

// Code page 437's upper half, 80h to FFh, as a PC shows it.
const Cp437Upper =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';

function fromCp437(bytes) {
  let text = '';
  for (const b of bytes) {
    if (b < 0x20 || b === 0x7f) throw new Error('a control character in a sample line');
    text += b < 0x80 ? String.fromCharCode(b) : Cp437Upper[b - 0x80];
  }
  return text;
}

// Lines `first` to `last` of a sample issue as the pager shows them: indented by five,
// cut to 70 characters.
// Runs `test(server, origin, dir)` with the page on a server of its own, which the test may
// hold files back on (server.hold) or stop. With `keep`, the server has a copy of the page
// of the files `keep(name)` takes, in `dir`, which the test may change; the copy and the
// server are gone after.
async function withPageServer(test, keep = null) {
  const dir = keep ? fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-page-')) : pageDir;
  if (keep) {
    for (const name of fs.readdirSync(pageDir).filter(keep)) fs.copyFileSync(path.join(pageDir, name), path.join(dir, name));
  }
  const server = await serve(dir, 0);
  try {
    return await test(server, `http://127.0.0.1:${server.address().port}`, dir);
  } finally {
    await server.stop();
    if (keep) fs.rmSync(dir, { recursive: true, force: true });
  }
}

function pagerRows(issueFile, first, last) {
  const lines = fs.readFileSync(path.join(samplesDir, issueFile), 'latin1').split('\r\n');
  return lines.slice(first - 1, last)
    .map((line) => '     ' + fromCp437(Buffer.from(line.slice(0, 70), 'latin1')));
}

module.exports = {
  browsers, startRig, newPage, openPage, swipe, rows, waitForText, settle, quiet, eventually, pagerRows, samplesDir,
  pageDir, chromiumPath, watch, until, pause, isVisible, attribute, textOf, press, giveFiles, pixels, ended,
  withPageServer,
};
