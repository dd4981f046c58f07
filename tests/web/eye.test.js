// The page for every eye, in headless Chromium and Firefox: the screen an application
// region that screen readers hand the keys to, in a page with a heading and landmarks; the
// review copy and the reading view, each row as the narration reads it, at the reader's
// size and growing with zoom; the screen filling its room at every device pixel ratio;
// kept files that come back beside a damaged record, samples back at once after Forget;
// keys typed before the program starts.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { browsers, startRig, newPage, openPage, waitForText, settle, samplesDir, until, isVisible, attribute, textOf,
        giveFiles, pause, withPageServer } = require('./page_rig.js');

const MenuTitle = ' Quillmere Magazine Selection ';
const shots = path.resolve(__dirname, '../../build/screenshots/web-reading');
const Phone = { isMobile: true, hasTouch: true };
const statusText = (page) => page.evaluate(() => document.getElementById('status').textContent);
const decoration = /[\u2500-\u259F]/u;

// The reading view turned on, then issue 11's article menu, drawn whole.
async function readIssue11Contents(page) {
  await page.click('#reading');
  await page.keyboard.press(' ');
  await waitForText(page, MenuTitle);
  await page.keyboard.press('k');
  await waitForText(page, 'Article Selection: 1 of 22');
  await settle(page);
}

// From a title just loaded to the magazine menu, where nothing is left to forget: the key is
// taken once the kept files are read back, so the check sees their end state.
async function nothingKeptAtTheMenu(page) {
  await waitForText(page, 'Press any key when ready');
  await settle(page);  // the title complete, its key not lost to the drawing
  await page.keyboard.press(' ');
  await waitForText(page, MenuTitle);
  assert.equal(await isVisible(page, '#forget-files'), false, 'nothing left to forget');
  await page.browserContext().close();
}

// The reading view's rows and how they are shown.
const readingView = (page) => page.evaluate(() => {
  const view = document.getElementById('screen-words');
  const box = view.getBoundingClientRect();
  const style = getComputedStyle(view);
  // WCAG's contrast of two computed colours.
  const rgb = (c) => c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
  const lum = (c) => rgb(c).map((v) => v / 255).map((v) => v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
    .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  const contrast = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  const rows = [...view.querySelectorAll('p')].filter((p) => p.textContent !== '');
  return {
    shown: box.width > 100 && box.height > 20 && style.visibility === 'visible' && style.position === 'static',
    canvasShown: document.getElementById('screen').getClientRects().length > 0,
    pressed: document.getElementById('reading').getAttribute('aria-pressed'),
    deviceFontPx: parseFloat(style.fontSize) * devicePixelRatio,
    fits: document.documentElement.scrollWidth <= document.documentElement.clientWidth,
    text: rows.map((p) => p.textContent),
    current: [...view.querySelectorAll('[aria-current="true"]')].map((p) => p.textContent),
    lowest: Math.min(...rows.map((p) => contrast(getComputedStyle(p).color, getComputedStyle(p).backgroundColor))),
  };
});

for (const browserName of browsers) describe(`the page for every eye in ${browserName}`, () => {
  let rig;
  before(async () => { rig = await startRig(browserName); });
  after(async () => { await rig.close(); });

  it('makes the screen an application region with a name and its keys, in a page with a heading and landmarks', async () => {
    const page = await openPage(rig, '', { width: 390, height: 844, deviceScaleFactor: 3, ...Phone });
    if (browserName === 'chromium') {
      const cdp = await page.createCDPSession();
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      await cdp.detach();
      const find = (role, name) => nodes.find((n) => !n.ignored && n.role?.value === role && (!name || n.name?.value === name));
      const app = find('application', 'Quillmere reader');
      assert.ok(app, 'an application named "Quillmere reader"');
      assert.match(app.description?.value || '', /Every key goes to the reader.*A to L opens an issue/);
      assert.ok(find('main'), 'the main landmark');
      assert.ok(find('heading'), 'a heading');
      assert.ok(find('toolbar', 'Keys'), 'the key bar, a toolbar');
      assert.ok(find('button', 'Reading view'), 'the Reading view control');
    } else {
      // Firefox's own accessibility tree, through WebDriver BiDi's accessibility locator.
      const role = async (query) => page.$(`::-p-aria(${query})`).then((h) => h && h.evaluate((e) => e.id || e.tagName));
      assert.equal(await role('[name="Quillmere reader"][role="application"]'), 'screen');
      assert.equal(await role('[role="main"]'), 'MAIN');
      assert.equal(await role('[role="heading"]'), 'H1');
      assert.equal(await role('[name="Keys"][role="toolbar"]'), 'keybar');
      assert.equal(await role('[name="Reading view"][role="button"]'), 'reading');
    }
    const described = await page.evaluate(() => document.getElementById(document.getElementById('screen').getAttribute('aria-describedby')).textContent);
    assert.match(described, /Esc goes back/);
    // Pinch zoom stays the reader's: nothing in the page or on the screen forbids it.
    const zoom = await page.evaluate(() => ({
      viewport: document.querySelector('meta[name=viewport]').content,
      touch: getComputedStyle(document.getElementById('screen')).touchAction,
    }));
    assert.doesNotMatch(zoom.viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/);
    assert.notEqual(zoom.touch, 'none');
    assert.match(zoom.touch, /pinch-zoom|auto|manipulation/);
    await page.browserContext().close();
  });

  it('gives the review copy each row as the narration reads it, screen after screen', async () => {
    const page = await openPage(rig);
    const review = () => page.evaluate(() => document.getElementById('screen-words').innerText);
    const seen = [await review()];
    assert.match(seen[0], /Quillmere +# 12/, 'the title\'s spaced-out letters read as their word');
    for (const [key, wait] of [[' ', MenuTitle], ['k', 'Article Selection: 1 of 22'], ['Enter', ' Begin ']]) {
      await page.keyboard.press(key);
      await waitForText(page, wait);
      await settle(page);
      seen.push(await review());
    }
    for (const text of seen) {
      assert.doesNotMatch(text, decoration, 'no box, block or shade character: ' + text);
      assert.doesNotMatch(text, /(?:\b\w ){3}\w\b/, 'no letter-spaced word: ' + text);
    }
    assert.match(seen[2], /^\u25B6 Important Quillmere Info$/m, 'the highlighted entry marked');
    await page.browserContext().close();
  });

  it('shows the screen\'s words in the reading view at the reader\'s size, growing with zoom, and remembers it', async () => {
    fs.mkdirSync(shots, { recursive: true });
    // Zoom as the page sees it: the window's CSS pixels fewer, each more device pixels.
    const sizes = [];
    for (const zoom of [1, 2, 4]) {
      const page = await openPage(rig, '', { width: 1280 / zoom, height: 1024 / zoom, deviceScaleFactor: zoom });
      await readIssue11Contents(page);
      const view = await readingView(page);
      assert.equal(view.pressed, 'true');
      assert.ok(view.shown && !view.canvasShown, `${zoom * 100}%: the words in place of the canvas`);
      assert.ok(view.fits, `${zoom * 100}%: reflowed, no sideways scrolling at ${1280 / zoom} CSS px`);
      assert.ok(view.text.includes("What's News"), view.text.join('|'));
      assert.deepEqual(view.current, ['\u25B6 Important Quillmere Info'], 'the highlighted entry, marked in words');
      assert.ok(view.lowest >= 4.5, `${zoom * 100}%: contrast ${view.lowest.toFixed(2)}`);
      sizes.push(view.deviceFontPx);
      // It follows the keys as the screen does.
      await page.keyboard.press('ArrowDown');
      await until(page, () => document.querySelector('#screen-words [aria-current]')?.textContent.includes('Distribution Directory'));
      await page.screenshot({ path: path.join(shots, `zoom-${zoom * 100}-${browserName}.png`) });
      // Remembered across visits (the address brings the article menu back).
      await page.reload();
      await waitForText(page, 'Article Selection: 1 of 22');
      assert.equal((await readingView(page)).pressed, 'true', 'the choice remembered');
      await page.browserContext().close();
    }
    console.log(`# reading view's text in device pixels at 100, 200 and 400%: ${sizes.join(', ')}`);
    assert.ok(sizes[0] >= 16 && sizes[1] >= 2 * sizes[0] - 0.5 && sizes[2] >= 4 * sizes[0] - 0.5, sizes.join(', '));
  });

  it('follows forced colours and a wish for more contrast in the reading view', { skip: browserName !== 'chromium' && 'emulated media features are Chromium\'s' }, async () => {
    const page = await openPage(rig);
    await readIssue11Contents(page);
    const looks = () => page.evaluate(() => {
      const look = (p) => [getComputedStyle(p).color, getComputedStyle(p).backgroundColor];
      return { current: look(document.querySelector('#screen-words [aria-current]')),
               other: look([...document.querySelectorAll('#screen-words p')].find((p) => p.textContent === 'Editorial')) };
    });
    const plain = await looks();
    // Through the protocol: puppeteer's own call knows forced colours but not contrast.
    const cdp = await page.createCDPSession();
    const emulate = (features) => cdp.send('Emulation.setEmulatedMedia', { features });
    await emulate([{ name: 'prefers-contrast', value: 'more' }]);
    const more = await looks();
    assert.deepEqual(more.other, ['rgb(255, 255, 255)', 'rgb(0, 0, 0)'], 'white on black');
    assert.deepEqual(more.current, ['rgb(0, 0, 0)', 'rgb(255, 255, 255)'], 'the chosen entry the other way round');
    await emulate([{ name: 'prefers-contrast', value: 'no-preference' }, { name: 'forced-colors', value: 'active' }]);
    const forced = await looks();
    assert.notDeepEqual(forced.current, plain.current, 'the system\'s highlight colours on the chosen entry');
    assert.notDeepEqual(forced.current, forced.other, 'the chosen entry stands out in forced colours');
    await cdp.detach();
    await page.browserContext().close();
  });

  it('offers the reading view where the screen draws small, and reads an article in it on a phone', async () => {
    const page = await openPage(rig, '', { width: 390, height: 844, deviceScaleFactor: 3, ...Phone });
    assert.ok(await isVisible(page, '#reading-offer'), 'offered at 390 CSS px');
    await page.tap('#reading');
    assert.equal(await isVisible(page, '#reading-offer'), false);
    const tap = (key) => page.tap(`#keybar button[data-key="${key}"]`);
    await tap('Enter');
    await waitForText(page, MenuTitle);
    await tap('k');
    await waitForText(page, 'Article Selection: 1 of 22');
    await settle(page);
    await page.screenshot({ path: path.join(shots, `phone-menu-${browserName}.png`) });
    for (let i = 0; i < 3; i++) await tap('ArrowDown');
    await tap('Enter');
    await waitForText(page, ' Begin ');
    await settle(page);
    const view = await readingView(page);
    assert.ok(view.shown && view.fits, JSON.stringify(view));
    assert.equal(view.text[0], "What's News");
    await page.screenshot({ path: path.join(shots, `phone-pager-${browserName}.png`) });
    await page.browserContext().close();
    const wide = await openPage(rig, '', { width: 1320, height: 900 });
    assert.equal(await isVisible(wide, '#reading-offer'), false, 'not offered where the screen is large');
    await wide.browserContext().close();
  });

  // The screen fills at least 90% of its room, width or height: [what, window].
  const Rooms = [
    ['a phone held sideways at 2.625', { width: 915, height: 412, deviceScaleFactor: 2.625, ...Phone }],
    ['a laptop at 1.25', { width: 1111, height: 641, deviceScaleFactor: 1.25 }],
    ['a laptop at 1.5', { width: 1280, height: 720, deviceScaleFactor: 1.5 }],
    ['a phone at 3.5', { width: 412, height: 892, deviceScaleFactor: 3.5, ...Phone }],
    ['a small phone at 1', { width: 320, height: 568, deviceScaleFactor: 1, ...Phone }],
    ['a window at 1', { width: 1024, height: 768 }],
    ['a window at 2', { width: 1320, height: 900, deviceScaleFactor: 2 }],
  ];
  it('fills its room at every device pixel ratio, its glyphs whole', async () => {
    for (const [what, screen] of Rooms) {
      const page = await openPage(rig, '', screen);
      const shown = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const box = canvas.getBoundingClientRect();
        const beside = document.body.classList.contains('beside');
        let width = document.documentElement.clientWidth - 8, height = window.innerHeight - 8;
        if (beside) width -= document.getElementById('keybar').offsetWidth + 8;
        else for (const e of document.querySelectorAll('.bar, #status')) height -= e.offsetHeight;
        return { width: box.width, height: box.height, roomWidth: width, roomHeight: height, ratio: devicePixelRatio,
                 backing: [canvas.width, canvas.height] };
      });
      const room = Math.min(shown.roomWidth / 640, shown.roomHeight / 400);
      const fill = shown.width / (640 * room);
      console.log(`# ${what} (${screen.width}x${screen.height}): screen ${shown.width.toFixed(1)}x${shown.height.toFixed(1)} CSS px, ` +
                  `${(fill * 100).toFixed(1)}% of its room, canvas ${shown.backing.join('x')}`);
      assert.ok(fill >= 0.9 && fill <= 1.005, `${what}: ${(fill * 100).toFixed(1)}% of the room`);
      // Whole device pixels per PC pixel (the browser enlarges without smoothing); or the
      // frame enlarged on the canvas to the next whole number, which the browser scales down;
      // or, with fewer device pixels than the frame, a canvas of exactly those.
      const perPc = shown.width * shown.ratio / 640;
      const whole = Math.abs(perPc - Math.round(perPc)) < 0.01;  // layout keeps 1/64 CSS px
      const enlarged = perPc > 1 && shown.backing[0] === 640 * Math.ceil(perPc - 0.01);
      const exact = perPc < 1 && Math.abs(shown.backing[0] - shown.width * shown.ratio) < 1.01;
      assert.ok(whole || enlarged || exact, `${what}: ${perPc} device px a PC pixel on a ${shown.backing.join('x')} canvas`);
      if (screen.width === 915) assert.ok(shown.width >= 576, `${what}: ${shown.width} CSS px wide`);
      await page.browserContext().close();
    }
  });

  it('brings the samples back at once after Forget, where a kept file had replaced one', async () => {
    const page = await openPage(rig);
    const lines = Array.from({ length: 330 }, (_, i) => `Line ${i + 1} of the reader's own issue 11`);
    await giveFiles(page, '#open-files', { name: 'QLM-11.TXT', buffer: Buffer.from(lines.join('\r\n') + '\r\n') });
    await until(page, () => /Added QLM-11\.TXT, kept/.test(document.getElementById('status').textContent));
    await page.click('#forget-files');
    await until(page, () => document.getElementById('status').textContent.includes('forgotten'));
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('k');
    await waitForText(page, 'Article Selection: 1 of 22');
    await settle(page);
    await page.keyboard.press('Enter');
    const shown = await waitForText(page, ' Begin ');
    assert.ok(!shown.some((row) => row.includes("reader's own issue 11")), 'the sample, not the forgotten file:\n' + shown.join('\n'));
    await page.browserContext().close();
  });

  it('keeps a file given while the sample issues are still coming, and gives the sample back once it goes', async () => {
    await withPageServer(async (server, origin) => {
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      server.hold = (name) => (name.endsWith('.data') ? held : null);  // the sample issues
      const page = await newPage(rig);
      await page.goto(origin + '/');
      await waitForText(page, 'Press any key when ready');
      const lines = Array.from({ length: 330 }, (_, i) => `Line ${i + 1} of the reader's own issue 11`);
      await giveFiles(page, '#open-files', { name: 'qlm-11.txt', buffer: Buffer.from(lines.join('\r\n') + '\r\n') });
      await until(page, () => /Added qlm-11\.txt, kept/.test(document.getElementById('status').textContent));
      release();
      await page.keyboard.press(' ');
      await waitForText(page, MenuTitle);
      await page.keyboard.press('k');
      await waitForText(page, 'Article Selection: 1 of');
      await settle(page);
      await page.keyboard.press('Enter');
      let shown = await waitForText(page, "Line 1 of the reader's own issue 11");
      // Removed, the file gives its issue back to the sample that came after it.
      await page.evaluate(() => { document.getElementById('kept').open = true; });
      await page.click('#kept-list button[aria-label="Remove qlm-11.txt"]');
      await until(page, () => document.getElementById('status').textContent.startsWith('Removed qlm-11.txt'));
      await page.keyboard.press('Escape');
      await waitForText(page, 'Article Selection: 1 of');
      await page.keyboard.press('Escape');
      await waitForText(page, MenuTitle);
      await page.keyboard.press('k');
      await waitForText(page, 'Article Selection: 1 of 22');
      await settle(page);
      await page.keyboard.press('Enter');
      shown = await waitForText(page, ' Begin ');
      assert.ok(!shown.some((row) => row.includes("reader's own issue 11")), 'the sample again:\n' + shown.join('\n'));
      assert.deepEqual(page.failures, []);
      await page.browserContext().close();
    });
  });

  it('brings back the kept files beside a damaged or foreign record, names it, and keeps Forget', async () => {
    const page = await openPage(rig, '?samples=none');
    await giveFiles(page, '#open-files', path.join(samplesDir, 'QLM-03.TXT'));
    await until(page, () => /Added QLM-03\.TXT, kept/.test(document.getElementById('status').textContent));
    // Beside it: a record that is no file (another program's), and one whose file is gone.
    await page.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('quillmere', 1);
      open.onsuccess = () => {
        const t = open.result.transaction('files', 'readwrite');
        t.objectStore('files').put('not a record of this page', 'QLM-01.ASC');
        t.objectStore('files').put({ name: 'QLM-05.TXT', bytes: [1, 2, 3] }, 'QLM-05.TXT');
        t.oncomplete = () => { open.result.close(); resolve(); };
        t.onerror = () => reject(t.error);
      };
      open.onerror = () => reject(open.error);
    }));
    await page.reload();
    await waitForText(page, 'Press any key when ready');
    await until(page, () => document.getElementById('status').textContent.includes('skipped'));
    const said = await statusText(page);
    assert.match(said, /QLM-03\.TXT, kept on this device: here again\./);
    assert.match(said, /2 kept files could not be read back and were skipped: QLM-01\.ASC \(.+\), QLM-05\.TXT \(.+\)/);
    assert.ok(await isVisible(page, '#forget-files'), 'Forget still there');
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('c');
    await waitForText(page, 'Article Selection: 1 of');
    // Each kept record listed with its own button; one removed, then the rest forgotten.
    await page.evaluate(() => { document.getElementById('kept').open = true; });
    const listed = () => page.evaluate(() => [...document.querySelectorAll('#kept-list button')].map((b) => b.getAttribute('aria-label')));
    assert.deepEqual(await listed(), ['Remove QLM-01.ASC', 'Remove QLM-03.TXT', 'Remove QLM-05.TXT']);
    await page.click('#kept-list button[aria-label="Remove QLM-03.TXT"]');
    await until(page, () => document.getElementById('status').textContent.startsWith('Removed QLM-03.TXT'));
    assert.deepEqual(await listed(), ['Remove QLM-01.ASC', 'Remove QLM-05.TXT']);
    await page.click('#forget-files');
    await until(page, () => document.getElementById('status').textContent.includes('forgotten'));
    assert.equal(await isVisible(page, '#kept'), false);
    await page.click('#start-fresh');  // a reload, from the title rather than the menu it was at
    await nothingKeptAtTheMenu(page);
  });

  it('forgets the files of an add that Forget interrupts', async () => {
    const page = await openPage(rig, '?samples=none');
    const bytes = [...fs.readFileSync(path.join(samplesDir, 'QLM-03.TXT'))];
    await page.evaluate((data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], 'QLM-03.TXT'));
      const input = document.getElementById('open-files');
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      document.getElementById('forget-files').click();  // while the file is still being read
    }, bytes);
    await until(page, () => document.getElementById('status').textContent.includes('forgotten'));
    await pause(500);
    assert.match(await statusText(page), /forgotten/, 'no "Added" after the Forget');
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('c');
    await waitForText(page, ' Quillmere #3 not in default directory ');
    // And the status line says how to add it.
    assert.match(await statusText(page), /QLM-03\.TXT, is not here: add it with "Open issue files", or drop it \(or a folder/);
    await page.reload();
    await nothingKeptAtTheMenu(page);
  });

  it('keeps the keys typed before the program starts, as many as the keyboard holds', async () => {
    await withPageServer(async (server, origin) => {
      for (const [keys, expected] of [[['k'], ' Article Selection: 1 of 22 '],
                                      [['k', ...Array(20).fill('ArrowDown')], ' Article Selection: 15 of 22 ']]) {
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        server.hold = (name) => (name.startsWith('/quillmere-sources.') ? held : null);  // the program's module
        const page = await newPage(rig);
        const loaded = page.goto(origin + '/');
        // The page's first module has come (it keeps the keys) while the program's is held.
        await until(page, () => performance.getEntriesByType('resource').some((e) => /quillmere-early\./.test(e.name)));
        await pause(200);
        for (const key of keys) await page.keyboard.press(key);
        await pause(200);
        release();
        await loaded;
        await waitForText(page, expected);
        await page.browserContext().close();
      }
    });
  });
});
