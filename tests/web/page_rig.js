// What the browser tests share: the page served from build/web on 127.0.0.1, headless
// Chromium (Debian's, found on PATH, or QM_CHROMIUM), and reading the screen back through
// #screen-text as 25 rows of 80 characters.
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('./serve.js');

const root = path.resolve(__dirname, '../..');
const pageDir = process.env.QM_WEB_DIR || path.join(root, 'build/web');
const samplesDir = path.join(root, 'build/web-samples');

function chromiumPath() {
  if (process.env.QM_CHROMIUM) return process.env.QM_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return '/usr/bin/chromium';
}

// Starts the server and the browser; `close` ends both.
async function startRig() {
  const server = await serve(pageDir, 0);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  return {
    origin,
    browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Opens the page (with `query`, e.g. '?samples=none') at the title screen. Every request
// the page makes is listed in page.requests.
async function openPage(rig, query = '', screen = { width: 1320, height: 900 }) {
  const { width, height, ...device } = screen;  // isMobile, hasTouch for a touch screen
  const context = await rig.browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1, ...device });
  const page = await context.newPage();
  page.requests = [];
  page.failures = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.on('pageerror', (error) => page.failures.push(error.message));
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

module.exports = { startRig, openPage, rows, waitForText, settle, pagerRows, samplesDir };
