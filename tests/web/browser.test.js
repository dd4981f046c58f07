// The web edition in headless Chromium and Firefox: the program's screens read back through
// #screen-text, its colours in a screenshot, its files given through the page, its beep,
// and the page's own rules (no request leaves its origin, an idle page paints nothing).
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { browsers, startRig, newPage, openPage, swipe, rows, waitForText, settle, eventually, pagerRows, samplesDir,
        pageDir, until, pause, isVisible, attribute, textOf, press, giveFiles, pixels, ended, withPageServer } =
  require('./page_rig.js');

const MenuTitle = ' Quillmere Magazine Selection ';
const indicator = (shown) => shown[24].slice(72, 79);
const hasEnded = () => !document.getElementById('restart').hidden;
// The status line's words for each way the program ends.
const Ended = 'The reader has ended.', Interrupted = 'The reader was interrupted (Ctrl+Pause).';

// The screen's pixels as the window shows them: browsers draw it on whole pixels, where
// centring may have put it between two.
async function screenShot(page) {
  const box = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
  return page.screenshot({ clip: { x: Math.round(box.left), y: Math.round(box.top), width: box.width, height: box.height } });
}

async function toArticleMenu(page, letter = 'k', count = ' Article Selection: 1 of 22 ') {
  await page.keyboard.press(' ');
  await waitForText(page, MenuTitle);
  await page.keyboard.press(letter);
  await waitForText(page, count);
  await settle(page);
}

// Each screen the headless host shows for `keys` (KeyboardEvent.key values): the first
// before any key, then one after each.
function expectedScreens(keys) {
  const tool = process.env.QM_EXPECTED_SCREENS ||
    path.resolve(__dirname, '../../build/web-tools/tests/web/qm_web_expected_screens');
  const out = execFileSync(tool, keys, { cwd: samplesDir, encoding: 'utf8' });
  return out.split('\f\n').slice(0, -1).map((screen) => screen.split('\n').slice(0, 25));
}

for (const browserName of browsers) describe(`the web edition in ${browserName}`, () => {
  let rig;
  before(async () => { rig = await startRig(browserName); });
  after(async () => { await rig.close(); });

  it('follows the road of one request and ends on Esc, offering to start again', async () => {
    const page = await openPage(rig);
    await toArticleMenu(page);
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    await waitForText(page, ' Article Selection: 4 of 22 ');

    // Article 4 is lines 178-321: the first page shows its lines 1-24 with Begin.
    await page.keyboard.press('Enter');
    let shown = await waitForText(page, (r) => r[0] === pagerRows('QLM-11.TXT', 178, 178)[0].padEnd(80));
    assert.deepEqual(shown.slice(0, 24).map((r) => r.trimEnd()),
                     pagerRows('QLM-11.TXT', 178, 201).map((r) => r.trimEnd()));
    assert.equal(indicator(shown), ' Begin ');

    await page.keyboard.press('PageDown');
    shown = await waitForText(page, (r) => indicator(r) === ' More  ');
    assert.deepEqual(shown.slice(0, 24).map((r) => r.trimEnd()),
                     pagerRows('QLM-11.TXT', 201, 224).map((r) => r.trimEnd()));

    await page.keyboard.press('Escape');
    shown = await waitForText(page, ' Article Selection: 4 of 22 ');
    assert.equal(shown[9].slice(17, 28), "What's News");  // the bar still on article 4
    await page.keyboard.press('Escape');
    await waitForText(page, MenuTitle);
    await settle(page);
    await page.keyboard.press('Escape');
    await until(page, hasEnded);
    assert.equal(await ended(page), Ended);
    shown = await rows(page);
    assert.ok(shown.every((r) => r.trim() === ''), 'shut-down clears the screen');
    assert.ok(await isVisible(page, '#restart'));

    await page.click('#restart');
    await waitForText(page, 'Press any key when ready');
    assert.equal(await ended(page), null);
    assert.deepEqual(page.failures, []);
    await page.browserContext().close();
  });

  it('shows every screen as the program on the headless host does', async () => {
    // Every level and move: menus, article menus of two issues, pages of a plain and of a
    // composite article, the ends of lists, and the way out.
    const keys = [' ', 'k', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter', 'PageDown', 'End',
                  'PageUp', 'Home', 'Escape', 'End', 'Enter', 'PageDown', 'Escape', 'Home', 'Escape',
                  'a', 'Enter', 'ArrowDown', 'Escape', 'Escape', 'Escape'];
    const expected = expectedScreens(keys);
    assert.equal(expected.length, keys.length + 1);
    const page = await openPage(rig);
    await settle(page);
    for (let i = 0; i <= keys.length; i++) {
      if (i > 0) {
        await page.keyboard.press(keys[i - 1]);
        await settle(page);
      }
      const shown = i === keys.length ? (await until(page, hasEnded), await rows(page))
                                      : await rows(page);
      assert.deepEqual(shown, expected[i], `the screen after ${JSON.stringify(keys.slice(0, i))}`);
    }
    await page.browserContext().close();
  });

  it('reads an issue file given through the file control, line for line, whatever its case', async () => {
    const page = await openPage(rig, '?samples=none');
    const lines = [];
    for (let n = 1; n <= 330; n++) lines.push(`Line ${n} of the given file, with \x82 and \xB1 in it`);
    await giveFiles(page, '#open-files', {
      name: 'qlm-11.txt', buffer: Buffer.from(lines.join('\r\n') + '\r\n', 'latin1'),
    });
    await until(page, () => document.getElementById('status').textContent.includes('qlm-11.txt'));
    await toArticleMenu(page);
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    await waitForText(page, ' Article Selection: 4 of 22 ');
    await page.keyboard.press('Enter');

    // Lines 178-321 of the file, page by page: each page 24 of them from where it starts.
    const article = lines.slice(177, 321).map((l) => '     ' + l.replace('\x82', 'é').replace('\xB1', '▒'));
    const seen = new Set();
    await waitForText(page, (r) => indicator(r) === ' Begin ');
    let shown = await rows(page);
    for (;;) {
      const top = article.indexOf(shown[0].trimEnd());
      assert.ok(top >= 0, 'row 1 shows a line of the article:\n' + shown.join('\n'));
      assert.deepEqual(shown.slice(0, 24).map((r) => r.trimEnd()), article.slice(top, top + 24));
      for (let i = top; i < top + 24; i++) seen.add(i);
      if (indicator(shown) === '  End  ') break;
      await page.keyboard.press('PageDown');
      await waitForText(page, (r) => r[0].trimEnd() !== article[top]);
      await settle(page);  // the indicator is drawn after the lines
      shown = await rows(page);
    }
    assert.equal(seen.size, article.length);
    await page.browserContext().close();
  });

  it('keeps of the keys typed during a wait only what the 15-key buffer holds, as the terminal', async () => {
    // `k` and 20 Downs typed while the missing-file panel shows: the buffer keeps `k` and
    // 14 Downs, so issue 11's menu opens with its bar on article 15, as on the terminal
    // (tests/e2e/road_e2e_test.cpp types the same). The reader has given issue 11 only.
    const page = await openPage(rig, '?samples=none');
    await giveFiles(page, '#open-files', path.join(samplesDir, 'QLM-11.TXT'));
    await until(page, () => document.getElementById('status').textContent.includes('QLM-11.TXT'));
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('e');
    await waitForText(page, ' Quillmere #5 not in default directory ');
    await page.keyboard.press('k');
    for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowDown');
    assert.ok((await rows(page)).some((row) => row.includes('not in default directory')),
              'the keys were typed while the panel showed');
    await waitForText(page, ' Article Selection: 15 of 22 ');
    await settle(page);
    assert.equal((await rows(page))[3].trim(), '║                         Article Selection: 15 of 22                          ║'.trim());
    await page.browserContext().close();
  });

  it('takes every key of a burst typed while the program waits, as the terminal', async () => {
    // 25 Downs dispatched in one task (a paste, a macro) at the article menu of a 30-article
    // issue: the program takes them one by one and none is dropped (tests/e2e/menu_e2e_test.cpp
    // writes the same in one write).
    const page = await openPage(rig);
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('h');
    await waitForText(page, ' Article Selection: 1 of 30 ');
    await settle(page);
    await page.evaluate(() => {
      for (let i = 0; i < 25; i++) {
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', code: 'ArrowDown', bubbles: true, cancelable: true }));
      }
    });
    await waitForText(page, ' Article Selection: 26 of 30 ');
    await settle(page);
    assert.ok((await rows(page))[3].includes(' Article Selection: 26 of 30 '));
    await page.browserContext().close();
  });

  it('says when an issue file is missing, and finds it once it is given', async () => {
    const page = await openPage(rig, '?samples=none');
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('c');
    await waitForText(page, ' Quillmere #3 not in default directory ');
    await waitForText(page, (r) => !r.some((row) => row.includes('not in default directory')));
    await giveFiles(page, '#open-files', path.join(samplesDir, 'QLM-03.TXT'));
    await until(page, () => document.getElementById('status').textContent.includes('QLM-03.TXT'));
    await page.keyboard.press('c');
    await waitForText(page, 'Article Selection: 1 of');
    await page.browserContext().close();
  });

  it('takes files dropped on the page into the current directory', async () => {
    const page = await openPage(rig, '?samples=none');
    const bytes = [...fs.readFileSync(path.join(samplesDir, 'QLM-07.TXT'))];
    await page.evaluate((data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], 'QLM-07.TXT'));
      document.getElementById('screen').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    await until(page, () => document.getElementById('status').textContent.includes('QLM-07.TXT'));
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('g');
    await waitForText(page, 'Article Selection: 1 of');
    await page.browserContext().close();
  });

  // Phones and small windows, portrait and landscape: [name, screen].
  const Phone = { isMobile: true, hasTouch: true };
  const Screens = [
    ['a small phone', { width: 320, height: 568, deviceScaleFactor: 2, ...Phone }],
    ['a phone', { width: 390, height: 844, deviceScaleFactor: 3, ...Phone }],
    ['a phone held sideways', { width: 844, height: 390, deviceScaleFactor: 3, ...Phone }],
    ['a small window', { width: 600, height: 380 }],
  ];
  const KeyNames = ['Esc', 'Up', 'Down', 'PgUp', 'PgDn', 'Home', 'End', 'Enter', ...'ABCDEFGHIJKL'];

  // Where the screen and the key bar's buttons are, and what the window holds.
  const layout = (page) => page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
    return {
      view: { width: document.documentElement.clientWidth, height: window.innerHeight },
      scrollWidth: document.documentElement.scrollWidth,
      screen: box(document.getElementById('screen')),
      first: window.watched.firstBox,
      keys: [...document.querySelectorAll('#keybar button')].map((b) => ({
        name: b.getAttribute('aria-label') || b.textContent.trim(), ...box(b) })),
    };
  });
  function assertFits(shown, what) {
    const { view, screen } = shown;
    assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= view.width + 0.5 && screen.bottom <= view.height + 0.5,
              `${what}: the screen ${JSON.stringify(screen)} in ${JSON.stringify(view)}`);
    assert.ok(shown.scrollWidth <= view.width, `${what}: the page is ${shown.scrollWidth} px wide`);
    assert.ok(Math.abs(screen.width / screen.height - 1.6) < 0.02, `${what}: 640:400 kept`);
  }

  for (const [what, screen] of Screens) {
    it(`fits the screen on ${what} (${screen.width}x${screen.height}) from the first frame, keys bar and all`, async () => {
      const page = await openPage(rig, '', screen);
      const shown = await layout(page);
      assertFits(shown, what);
      const { left, top, width, height } = shown.first;
      assert.deepEqual({ left, top, width, height }, { left: shown.screen.left, top: shown.screen.top, width: shown.screen.width,
                                                       height: shown.screen.height }, 'the screen sized before its first frame');
      // Held upright, a phone gives the screen (nearly) its whole width.
      if (screen.hasTouch && screen.width < screen.height) {
        assert.ok(shown.screen.width >= 0.95 * (shown.view.width - 8), `${what}: a screen ${shown.screen.width} px wide`);
      }
      if (screen.hasTouch) {
        assert.deepEqual(shown.keys.map((k) => k.name), KeyNames);
        for (const key of shown.keys) {
          assert.ok(key.width >= 44 && key.height >= 44, `${key.name} is ${key.width}x${key.height}`);
          assert.ok(key.right <= shown.view.width + 0.5 && key.bottom <= shown.view.height + 0.5, `${key.name} on the window`);
        }
      } else {
        assert.equal(await isVisible(page, '#keybar'), false);
      }
      // Turned (or the window resized): right again.
      await page.setViewport({ ...page.viewport(), width: screen.height, height: screen.width });
      await until(page, () => {
        const r = document.getElementById('screen').getBoundingClientRect(), view = document.documentElement;
        return r.right <= view.clientWidth + 0.5 && r.bottom <= window.innerHeight + 0.5 && view.scrollWidth <= view.clientWidth;
      });
      assertFits(await layout(page), `${what}, turned`);
      const lit = await eventually(async () => {
        const shot = pixels(await screenShot(page));
        let count = 0;
        for (let y = 0; y < shot.height; y += 4) for (let x = 0; x < shot.width; x += 4) if (shot.at(x, y) !== '000000') count++;
        return count;
      }, (count) => count > 100);
      assert.ok(lit > 100, `${what}, turned: the title drawn again (${lit} lit samples)`);
      await page.browserContext().close();
    });
  }

  it('sizes the screen in whole device pixels when they fill its room, and fills a phone\'s width', async () => {
    const cases = [
      { screen: { width: 1320, height: 900 }, width: 1280 },
      { screen: { width: 1320, height: 900, deviceScaleFactor: 2 }, width: 1280 },  // 4 device pixels a PC pixel
      // 640 would fill 63% of its room; the page's width, less a scroll bar where the
      // browser shows one for the tools below the screen.
      { screen: { width: 1024, height: 768 }, width: (view) => view.width - 8 },
      { screen: { width: 390, height: 844, deviceScaleFactor: 3, ...Phone }, width: 382 },
    ];
    for (const { screen, width } of cases) {
      const page = await openPage(rig, '', screen);
      const shown = await layout(page);
      assert.equal(shown.screen.width, typeof width === 'function' ? width(shown.view) : width, JSON.stringify(screen));
      await page.browserContext().close();
    }
  });

  it('reads with the key bar on a touch screen, letters included, and the device keyboard', async () => {
    const page = await openPage(rig, '', { width: 390, height: 844, deviceScaleFactor: 3, ...Phone });
    const tap = (key) => page.tap(`#keybar button[data-key="${key}"]`);
    await tap('Enter');  // any key leaves the title
    await waitForText(page, MenuTitle);
    await tap('k');
    await waitForText(page, ' Article Selection: 1 of 22 ');
    for (let i = 0; i < 3; i++) await tap('ArrowDown');
    await waitForText(page, ' Article Selection: 4 of 22 ');
    await tap('Enter');
    await waitForText(page, (r) => indicator(r) === ' Begin ');
    await tap('PageDown');
    await waitForText(page, (r) => indicator(r) === ' More  ');
    await tap('End');
    await waitForText(page, (r) => indicator(r) === '  End  ');
    await tap('Escape');
    await waitForText(page, ' Article Selection: 4 of 22 ');
    await tap('Escape');
    await waitForText(page, MenuTitle);
    await settle(page);
    await page.tap('#device-keyboard');
    await page.keyboard.sendCharacter('a');  // what a touch keyboard types into the page
    await waitForText(page, 'Article Selection: 1 of');
    await page.browserContext().close();
  });

  it('types Up and Down for the wheel, three a notch, and for a swipe on the screen', async () => {
    const page = await openPage(rig, '', { width: 390, height: 844, deviceScaleFactor: 3, ...Phone });
    await toArticleMenu(page);
    const screen = await layout(page).then((l) => l.screen);
    const x = screen.left + screen.width / 2, y = screen.top + screen.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.wheel({ deltaY: 100 });
    await waitForText(page, ' Article Selection: 4 of 22 ');
    await page.mouse.wheel({ deltaY: -100 });
    await waitForText(page, ' Article Selection: 1 of 22 ');
    // The finger up by two rows and a half: the text follows it two lines.
    const row = screen.height / 25;
    await swipe(page, x, y + row * 1.25, y - row * 1.25);
    await waitForText(page, ' Article Selection: 3 of 22 ');
    await swipe(page, x, y - row * 1.25, y + row * 1.25);
    await waitForText(page, ' Article Selection: 1 of 22 ');
    assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page itself did not scroll');
    await page.browserContext().close();
  });

  it('offers the whole screen where the browser can give it', async () => {
    const page = await openPage(rig, '', { width: 390, height: 844, deviceScaleFactor: 3, ...Phone });
    const able = await page.evaluate(() => document.fullscreenEnabled === true);
    assert.equal(await isVisible(page, '#fullscreen'), able);
    if (able) {
      await page.tap('#fullscreen');
      await until(page, () => document.fullscreenElement !== null);
      // The control follows once the browser has said so (its fullscreenchange event).
      await until(page, () => document.getElementById('fullscreen').getAttribute('aria-pressed') === 'true');
      assertFits(await layout(page), 'in full screen');
    }
    await page.browserContext().close();
  });

  it('paints the PC colours, crisply, with box lines that join', async () => {
    const page = await openPage(rig);
    await toArticleMenu(page);
    // The top-left device pixel of a cell (1-based column and row), or one `dy` lines down.
    const cell = (column, row, dy = 0) => [(column - 1) * 16, (row - 1) * 32 + dy * 2];
    const cases = [
      { what: 'the brown panel behind the titles', at: cell(50, 9), colour: 'AA5500' },
      { what: 'the bar on article 1', at: cell(50, 7), colour: '000000' },
      { what: 'the red header', at: cell(28, 2), colour: 'AA0000' },
      { what: 'the screen outside the frames', at: cell(10, 4), colour: '000000' },
      { what: 'the cyan double line of the frame', at: cell(40, 1, 6), colour: '00AAAA' },
      { what: 'the same line at the next cell', at: cell(41, 1, 6), colour: '00AAAA' },
      { what: 'the line, right at the join', at: [40 * 16 - 1, 12], colour: '00AAAA' },
      { what: 'between the two lines', at: cell(40, 1, 7), colour: '000000' },
    ];
    const shot = await eventually(async () => pixels(await screenShot(page)),
                                  (s) => cases.every(({ at, colour }) => s.at(...at) === colour));
    assert.deepEqual([shot.width, shot.height], [1280, 800], 'two device pixels per PC pixel');
    for (const { what, at, colour } of cases) assert.equal(shot.at(...at), colour, what);
    await page.browserContext().close();
  });

  it('sounds the error beep as 800 Hz then 600 Hz, in a square wave', async () => {
    const page = await openPage(rig);
    await toArticleMenu(page);
    const before = (await page.evaluate(() => window.watched.tones)).length;
    await page.keyboard.press('ArrowUp');  // the bar is on article 1: Up cannot act
    await until(page, (n) => window.watched.tones.length >= n + 3, before);
    const tones = (await page.evaluate(() => window.watched.tones)).slice(before);
    assert.deepEqual(tones.map((t) => t.hz), [800, 600, 0]);
    assert.equal(tones[0].wave, 'square');
    // Lower bounds only: a timer never fires early, but a loaded machine may fire it late.
    assert.ok(tones[1].at - tones[0].at >= 149, `800 Hz for ${tones[1].at - tones[0].at} ms`);
    assert.ok(tones[2].at - tones[1].at >= 99, `600 Hz for ${tones[2].at - tones[1].at} ms`);

    await page.click('#mute');
    assert.equal(await attribute(page, '#mute', 'aria-pressed'), 'true');
    await page.browserContext().close();
  });

  it('requests nothing from any other origin', async () => {
    const page = await openPage(rig);
    await giveFiles(page, '#open-files', path.join(samplesDir, 'QLM-02.TXT'));
    await toArticleMenu(page);
    await page.keyboard.press('Enter');
    await waitForText(page, (r) => indicator(r) === ' Begin ');
    assert.ok(page.requests.length > 0);
    const foreign = page.requests.filter((url) => !url.startsWith(rig.origin + '/') && !url.startsWith('data:'));
    assert.deepEqual(foreign, []);
    await page.browserContext().close();
  });

  it('paints nothing while idle, and blinks by a timer', async () => {
    const page = await openPage(rig, '?samples=none');
    await giveFiles(page, '#open-files', path.join(samplesDir, 'QLM-11.TXT'));
    await until(page, () => document.getElementById('status').textContent.includes('QLM-11.TXT'));
    await toArticleMenu(page);
    const idle = await page.evaluate(() => window.watched.frames);
    await pause(1000);
    assert.equal(await page.evaluate(() => window.watched.frames), idle, 'frames while idle');

    // A failed load leaves its blinking message up: the page keeps blinking it. The file
    // goes as the reader forgets it, between the menu and the article.
    await page.click('#forget-files');
    await until(page, () => document.getElementById('status').textContent.includes('forgotten'));
    await page.keyboard.press('Enter');
    await until(page, hasEnded);
    const shown = await rows(page);
    assert.equal(shown[0].trimEnd(), 'Runtime error 002 at 0A3F:00B2.');
    assert.equal(shown[11].trim(), 'Looking For Article');
    // Readable: light grey on the screen, and the line and its reason in the status line.
    const lit = await eventually(async () => {
      const shot = pixels(await screenShot(page));
      let count = 0;
      for (let x = 0; x < 31 * 16; x++) for (let y = 0; y < 32; y++) if (shot.at(x, y) === 'AAAAAA') count++;
      return count;
    }, (count) => count > 200);
    assert.ok(lit > 200, `the failure line's pixels in light grey: ${lit}`);
    assert.equal(await ended(page), 'The reader stopped: Runtime error 002 at 0A3F:00B2. QLM-11.TXT: No such file or directory.');
    const blinking = await page.evaluate(() => window.watched.frames);
    await until(page, (n) => window.watched.frames >= n + 2, blinking);

    // Started again, the program finds the file still gone.
    await page.click('#restart');
    await toArticleMenu(page, 'k', ' Quillmere #11 not in default directory ');
    await page.browserContext().close();
  });

  it('says in words when the reader cannot run: no WebAssembly, its files out of reach', async () => {
    const failure = (page) => page.evaluate(() => {
      const box = document.getElementById('failure');
      return { words: box ? box.textContent : '', link: box && box.querySelector('a') ? box.querySelector('a').getAttribute('href') : null,
               restart: !document.getElementById('restart').hidden && !!document.getElementById('restart').offsetParent };
    });
    let page = await newPage(rig);
    await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(rig.origin + '/');
    await until(page, () => document.getElementById('failure'));
    let said = await failure(page);
    assert.match(said.words, /needs WebAssembly/);
    assert.match(said.words, /Firefox.*Chrome.*Safari/);
    assert.equal(said.restart, false, 'no "Start again" that cannot help');
    await page.browserContext().close();

    // A server without the program's files: the one-file edition is named.
    const program = (n) => /^quillmere-sources\./.test(n) || n.endsWith('.data');  // the wasm is in the module
    await withPageServer(async (server, origin) => {
      page = await newPage(rig);
      await page.goto(origin + '/');
      await until(page, () => document.getElementById('failure'), undefined, 20000);
      said = await failure(page);
      assert.match(said.words, /could not load its program files/);
      assert.equal(said.link, 'quillmere.html');
      assert.equal(said.restart, false);
      await page.browserContext().close();
    }, (n) => !program(n) && n !== 'quillmere.html');
  });

  it('opened from disk, the multi-file page runs where the browser lets it, or names quillmere.html', async () => {
    // Chromium runs no module of a page from a file: the page's words say so, with no script.
    // Firefox runs them, and lets the page read the files beside it.
    const page = await newPage(rig);
    await page.goto('file://' + path.join(pageDir, 'index.html'));
    const said = () => {
      const words = document.getElementById('failure') || document.getElementById('not-started');
      if (words && getComputedStyle(words).visibility === 'visible') return words.querySelector('a').getAttribute('href');
      return document.getElementById('screen-text').textContent.includes('Press any key when ready') ? 'started' : null;
    };
    await until(page, said, undefined, 20000);
    const link = await page.evaluate(said);
    if (browserName === 'chromium') assert.equal(link, 'quillmere.html');
    else await waitForText(page, 'Press any key when ready');
    await page.browserContext().close();
  });

  it('says that it needs JavaScript where there is none, with no dead controls', { skip: browserName !== 'chromium' && 'puppeteer cannot turn off scripts over BiDi' }, async () => {
    const context = await rig.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(rig.origin + '/');
    assert.match(await textOf(page, 'body'), /This reader needs JavaScript/);
    for (const selector of ['#screen', '#restart', '#mute', '#open-button', '#blink']) {
      assert.equal(await isVisible(page, selector), false, selector);
    }
    await context.close();
  });

  it('leaves the browser its own shortcuts and takes the keys the program reads', async () => {
    const page = await openPage(rig);
    const cases = [
      { key: 'ArrowDown', code: 'ArrowDown', taken: true },
      { key: 'k', code: 'KeyK', taken: true },
      { key: ' ', code: 'Space', taken: true },
      { key: 'Escape', code: 'Escape', taken: true },
      { key: '@', code: 'KeyQ', ctrlKey: true, altKey: true, taken: true },  // AltGr
      { key: 't', code: 'KeyT', ctrlKey: true, taken: false },
      { key: 'ArrowLeft', code: 'ArrowLeft', altKey: true, taken: false },
      { key: 'Tab', code: 'Tab', taken: false },
      // The browser's and the desktop's keys are theirs; the F-keys the program reads are its.
      ...['F1', 'F3', 'F5', 'F6', 'F11', 'F12'].map((key) => ({ key, code: key, taken: false })),
      ...['r', 'w', 'l', 't', 'f'].map((key) => ({ key, code: 'Key' + key.toUpperCase(), ctrlKey: true, taken: false })),
      { key: 'F4', code: 'F4', altKey: true, taken: false },
      { key: 'F4', code: 'F4', ctrlKey: true, taken: false },
      { key: 'F5', code: 'F5', ctrlKey: true, taken: false },
      { key: 'F5', code: 'F5', shiftKey: true, taken: false },
      ...['F7', 'F10'].map((key) => ({ key, code: key, taken: true })),
      { key: 'F6', code: 'F6', ctrlKey: true, taken: true },
      { key: 'F1', code: 'F1', altKey: true, taken: true },
      { key: 'Pause', code: 'Pause', ctrlKey: true, taken: true },
      { key: 'PageDown', code: 'PageDown', taken: true },
      { key: 'r', code: 'KeyR', metaKey: true, taken: false },
      // Focus left on a control: its own keys press it, the rest reach the program.
      { key: 'Enter', code: 'Enter', on: 'mute', taken: false },
      { key: ' ', code: 'Space', on: 'open-button', taken: false },
      { key: 'ArrowDown', code: 'ArrowDown', on: 'mute', taken: true },
      { key: 'k', code: 'KeyK', on: 'open-button', taken: true },
    ];
    for (const { taken, on = 'screen', ...init } of cases) {
      const prevented = await page.evaluate(([i, id]) => {
        const event = new KeyboardEvent('keydown', { ...i, bubbles: true, cancelable: true });
        document.getElementById(id).dispatchEvent(event);
        return event.defaultPrevented;
      }, [init, on]);
      assert.equal(prevented, taken, JSON.stringify({ ...init, on }));
    }
    await page.browserContext().close();
  });

  it('never gives the program a key the browser acts on, even one it reads', async () => {
    const page = await openPage(rig);
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await settle(page);
    const press = (init) => page.evaluate((i) => {
      document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', { ...i, bubbles: true, cancelable: true }));
    }, init);
    // Ctrl+F4, Ctrl+F5 and Alt+F4 would open issues A, B and K at the magazine menu.
    for (const init of [{ key: 'F4', code: 'F4', ctrlKey: true }, { key: 'F5', code: 'F5', ctrlKey: true },
                        { key: 'F4', code: 'F4', altKey: true }]) await press(init);
    await settle(page);
    assert.ok((await rows(page)).some((r) => r.includes(MenuTitle)), 'still at the magazine menu');
    await press({ key: 'F7', code: 'F7' });  // issue A, the program's
    await waitForText(page, 'Article Selection: 1 of');
    await page.browserContext().close();
  });

  it('ends with 255 on the break key, Ctrl+Pause or Ctrl+ScrollLock', async () => {
    // Pressed on the keyboard; Scroll Lock, which puppeteer cannot press, as its event.
    const scrollLock = { key: 'ScrollLock', code: 'ScrollLock', ctrlKey: true, bubbles: true, cancelable: true };
    for (const key of ['Control+Pause', 'Control+ScrollLock']) {
      const page = await openPage(rig);
      await page.keyboard.press(' ');
      await waitForText(page, MenuTitle);
      if (key === 'Control+Pause') await press(page, key);
      else await page.evaluate((i) => document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', i)), scrollLock);
      await until(page, hasEnded);
      assert.equal(await ended(page), Interrupted, key);
      await page.browserContext().close();
    }
  });
});
