// What the browser tests share: the page served from build/web on 127.0.0.1, a headless
// browser (Debian's Chromium through playwright-core, or Firefox ESR through puppeteer-core
// over WebDriver BiDi, found on PATH or named by QM_CHROMIUM / QM_FIREFOX), and reading the
// screen back through #screen-text as 25 rows of 80 characters. A Firefox page answers the
// part of playwright's Page that the tests use, so that one test runs in both browsers.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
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
  const puppeteer = require('puppeteer-core');
  return puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
    executablePath: firefoxPath(), extraPrefsFirefox: prefs,
  });
}

// Starts the server and the browser (`name`: 'chromium' or 'firefox'); `close` ends both.
async function startRig(name = 'chromium') {
  const server = await serve(pageDir, 0);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const rig = { name, origin, server, browser: null, touchBrowser: null };
  if (name === 'firefox') {
    rig.browser = await launchFirefox(FirefoxPrefs);
  } else {
    rig.browser = await chromium.launch({
      executablePath: chromiumPath(),
      args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
    });
  }
  rig.close = async () => {
    await rig.browser.close();
    if (rig.touchBrowser) await (await rig.touchBrowser).close();
    await new Promise((resolve) => server.close(resolve));
  };
  return rig;
}

// Playwright's key names where puppeteer's differ.
const PuppeteerKeys = { Space: ' ', Ctrl: 'Control' };

// A Firefox page (puppeteer) with the calls of playwright's Page that the tests use.
class FirefoxPage {
  constructor(context, page) {
    this.raw = page;
    this.rawContext = context;
    this.browserName = 'firefox';
    this.requests = [];
    this.failures = [];
    page.on('request', (request) => this.requests.push(request.url()));
    page.on('pageerror', (error) => this.failures.push(error.message));
    const keyboard = page.keyboard;
    this.keyboard = {
      // 'Control+F5' as playwright writes it: the modifiers held around the key.
      async press(combination) {
        const parts = combination === '+' ? ['+'] : combination.split('+').map((k) => PuppeteerKeys[k] || k);
        const key = parts.pop();
        for (const modifier of parts) await keyboard.down(modifier);
        await keyboard.press(key);
        for (const modifier of parts.reverse()) await keyboard.up(modifier);
      },
      down: (key) => keyboard.down(PuppeteerKeys[key] || key),
      up: (key) => keyboard.up(PuppeteerKeys[key] || key),
      async insertText(text) { for (const ch of text) await keyboard.sendCharacter(ch); },
    };
    this.mouse = {
      move: (x, y) => page.mouse.move(x, y),
      wheel: (deltaX, deltaY) => page.mouse.wheel({ deltaX, deltaY }),
    };
  }
  goto(url) { return this.raw.goto(url); }
  addInitScript(fn) { return this.raw.evaluateOnNewDocument(fn); }
  async setViewportSize({ width, height }) {
    await this.raw.setViewport({ ...this.raw.viewport(), width, height });
  }
  reload() { return this.raw.reload(); }
  url() { return this.raw.url(); }
  evaluate(fn, arg) { return this.raw.evaluate(fn, arg); }
  waitForFunction(fn, arg, options = {}) {
    return this.raw.waitForFunction(fn, { polling: 50, timeout: options.timeout || 30000 }, arg);
  }
  waitForTimeout(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }
  isVisible(selector) {
    return this.raw.evaluate((s) => {
      const element = document.querySelector(s);
      return !!element && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    }, selector);
  }
  getAttribute(selector, name) {
    return this.raw.evaluate((s, n) => document.querySelector(s).getAttribute(n), selector, name);
  }
  click(selector) { return this.raw.click(selector); }
  tap(selector) { return this.raw.tap(selector); }
  focus(selector) { return this.raw.focus(selector); }
  screenshot(options) { return this.raw.screenshot(options); }
  locator(selector) {
    const raw = this.raw;
    return {
      async screenshot(options) { return (await raw.$(selector)).screenshot(options); },
      async boundingBox() { return (await raw.$(selector)).boundingBox(); },
    };
  }
  // Files as playwright takes them (paths, or {name, mimeType, buffer}), given to the
  // control as a user's choice would: its file list set, then its change event.
  async setInputFiles(selector, files) {
    const list = (Array.isArray(files) ? files : [files]).map((file) => typeof file === 'string'
      ? { name: path.basename(file), bytes: [...fs.readFileSync(file)] }
      : { name: file.name, bytes: [...file.buffer] });
    await this.raw.evaluate((s, given) => {
      const transfer = new DataTransfer();
      for (const { name, bytes } of given) transfer.items.add(new File([new Uint8Array(bytes)], name));
      const input = document.querySelector(s);
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }, selector, list);
  }
  context() { return { close: () => this.rawContext.close() }; }
}

// A new page in its own context (its own storage) of the rig's browser, sized as `screen`.
async function newPage(rig, screen = { width: 1320, height: 900 }) {
  const { width, height, ...device } = screen;  // isMobile, hasTouch, deviceScaleFactor
  if (rig.name === 'firefox') {
    let browser = rig.browser;
    if (device.hasTouch) {
      rig.touchBrowser = rig.touchBrowser || launchFirefox(FirefoxTouchPrefs);
      browser = await rig.touchBrowser;
    }
    const context = await browser.createBrowserContext();
    const raw = await context.newPage();
    await raw.setViewport({ width, height, deviceScaleFactor: device.deviceScaleFactor || 1 });
    return new FirefoxPage(context, raw);
  }
  const context = await rig.browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1, ...device });
  const page = await context.newPage();
  page.browserName = 'chromium';
  page.requests = [];
  page.failures = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.failures.push(error.message));
  return page;
}

// A vertical swipe with one finger from (x, fromY) to (x, toY), in `steps` moves.
async function swipe(page, x, fromY, toY, steps = 8) {
  const at = (i) => Math.round(fromY + (toY - fromY) * i / steps);
  if (page.browserName === 'firefox') {
    const touch = page.raw.touchscreen;
    await touch.touchStart(x, fromY);
    for (let i = 1; i <= steps; i++) await touch.touchMove(x, at(i));
    await touch.touchEnd();
    return;
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y: fromY }] });
  for (let i = 1; i <= steps; i++) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: at(i) }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// Opens the page (with `query`, e.g. '?samples=none') at the title screen. Every request
// the page makes is listed in page.requests.
async function openPage(rig, query = '', screen = { width: 1320, height: 900 }) {
  const page = await newPage(rig, screen);
  await page.goto(rig.origin + '/' + query);
  await waitForText(page, 'Press any key when ready');
  return page;
}

async function rows(page) {
  const text = await page.evaluate(() => window.quillmere.text);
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
    await page.waitForTimeout(20);
  }
}

// Waits until the program is idle: its text unchanged for 300 ms (blinking changes only
// pixels). Gives up after `timeout` ms, leaving the check that follows to fail.
async function settle(page, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let texts = -1, stable = 0;
  while (Date.now() < deadline) {
    const now = await page.evaluate(() => window.quillmere.texts);
    stable = now === texts ? stable + 1 : 0;
    if (stable === 2) return;  // the same text over 300 ms
    texts = now;
    await page.waitForTimeout(150);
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
function pagerRows(issueFile, first, last) {
  const lines = fs.readFileSync(path.join(samplesDir, issueFile), 'latin1').split('\r\n');
  return lines.slice(first - 1, last)
    .map((line) => '     ' + fromCp437(Buffer.from(line.slice(0, 70), 'latin1')));
}

module.exports = {
  browsers, startRig, newPage, openPage, swipe, rows, waitForText, settle, pagerRows, samplesDir, pageDir,
  chromiumPath,
};
