// The reader's place on the page, in headless Chromium and Firefox: an address opens its
// place, follows the reader and brings a reload back there; the page's title names the
// article; taps choose entries and turn pages; Find in all issues lists links to the
// places of its hits; Save article as text gives what quillmere --print writes.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { browsers, startRig, newPage, rows, waitForText, settle, pagerRows, samplesDir, until, pause, isVisible } =
  require('./page_rig.js');

const MenuTitle = ' Quillmere Magazine Selection ';
// Article 4 of issue K (What's News) is lines 178-321 of its file.
const WhatsNews = 178;
const topLine = (line) => pagerRows('QLM-11.TXT', WhatsNews + line - 1, WhatsNews + line - 1)[0].padEnd(80);

// Waits until the address is `hash` and the pager's top row is line `line` of What's News
// (or, without a line, until the address is `hash`); answers the page's title.
async function waitForPlace(page, hash, line) {
  await until(page, (h) => location.hash === h, hash);
  if (line !== undefined) await waitForText(page, (r) => r[0] === topLine(line));
  return page.evaluate(() => document.title);
}
// The file "Save article as text" gives, taken as the page hands it to the browser.
function catchDownloads() {
  const made = [];
  const create = URL.createObjectURL;
  URL.createObjectURL = (blob) => { made.push(blob); return create.call(URL, blob); };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.download) return click.call(this);
    window.downloaded = { name: this.download, blob: made.at(-1) };
  };
}

// A tap of one finger at the middle of the screen's cell (column, row).
async function tapCell(page, column, row) {
  const box = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
  const x = box.left + (column + 0.5) * box.width / 80, y = box.top + (row + 0.5) * box.height / 25;
  await page.touchscreen.tap(x, y);
}
// Keys pressed one at a time, as a reader types them.
async function typeKeys(page, text) {
  for (const ch of text) await page.keyboard.press(ch);
}

for (const browserName of browsers) describe(`the reader's place on the page in ${browserName}`, () => {
  let rig;
  before(async () => { rig = await startRig(browserName); });
  after(async () => { await rig.close(); });

  it('opens #k/4/30 at line 30, names the article in the title, and comes back after a reload', async () => {
    const page = await newPage(rig);
    await page.goto(rig.origin + '/#k/4/30');
    assert.equal(await waitForPlace(page, '#k/4/30', 30), "What's News - Quillmere #11 - Quillmere");
    const shown = await rows(page);
    assert.deepEqual(shown.slice(0, 24).map((r) => r.trimEnd()),
                     pagerRows('QLM-11.TXT', WhatsNews + 29, WhatsNews + 52).map((r) => r.trimEnd()));
    const history = await page.evaluate(() => history.length);

    // Three Downs: the address follows, with no entry in the history for each key.
    await settle(page);
    await page.focus('#screen');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    await waitForPlace(page, '#k/4/33', 33);
    assert.equal(await page.evaluate(() => history.length), history);
    await page.reload();
    await waitForPlace(page, '#k/4/33', 33);

    // The article menu has an address of its own, the magazine menu none; the bare address
    // comes back to the last place read.
    await settle(page);
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    assert.equal(await waitForPlace(page, '#k'), 'Quillmere #11 - Magazines - Quillmere');
    await page.keyboard.press('Escape');
    assert.equal(await waitForPlace(page, ''), 'Quillmere');
    await waitForText(page, MenuTitle);
    await page.goto(rig.origin + '/');
    await waitForPlace(page, '#k/4/33', 33);

    // Start from the title: the title, and a reload of the bare address stays there.
    await page.click('#start-fresh');
    await waitForText(page, 'Press any key when ready');
    assert.equal(await page.evaluate(() => location.hash), '');
    await page.reload();
    await waitForText(page, 'Press any key when ready');
    await pause(500);
    assert.ok((await rows(page)).some((r) => r.includes('Press any key when ready')), 'still the title');
    assert.equal(await page.evaluate(() => location.hash), '');
    await page.browserContext().close();
  });

  it('says why an address names no place, and opens one past the end at the end', async () => {
    const page = await newPage(rig);
    await page.goto(rig.origin + '/#k/99');
    await waitForText(page, 'Press any key when ready');
    await until(page, () => /^No place "k\/99": .*22 articles/.test(document.getElementById('status').textContent));
    // A link to another place opens it from where the reader is; a line past the end is the end.
    await page.evaluate(() => { location.hash = '#k/4/9999'; });
    await waitForPlace(page, '#k/4/121', 121);
    assert.equal((await rows(page))[24].slice(72, 79), '  End  ');
    await page.browserContext().close();
  });

  it('opens a link after the reader has ended, and refuses an address that is no place', async () => {
    const page = await newPage(rig);
    await page.goto(rig.origin + '/#%E0%A4%A');  // no place, nor even text
    await waitForText(page, 'Press any key when ready');
    await until(page, () => /^No place "%E0%A4%A": /.test(document.getElementById('status').textContent));
    await settle(page);
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('Escape');  // the program ends
    await until(page, () => !document.getElementById('restart').hidden);
    await page.evaluate(() => { location.hash = '#k/4/30'; });
    await waitForPlace(page, '#k/4/30', 30);
    assert.equal(await page.evaluate(() => document.getElementById('restart').hidden), true);
    await page.browserContext().close();
  });

  it('shares the address: the share sheet where there is one, else the clipboard', async () => {
    const page = await newPage(rig);
    await page.evaluateOnNewDocument(() => {
      window.shared = [];
      const give = (what) => { window.shared.push(what); return Promise.resolve(); };
      if (new URLSearchParams(location.search).has('sheet')) {
        Object.defineProperty(navigator, 'share', { value: give, configurable: true });
      } else {
        Object.defineProperty(navigator, 'share', { value: undefined, configurable: true });
        Object.defineProperty(navigator, 'clipboard', { value: { writeText: give }, configurable: true });
      }
    });
    await page.goto(rig.origin + '/?sheet#k/4/30');
    await waitForPlace(page, '#k/4/30', 30);
    await page.click('#share');
    await until(page, () => window.shared.length === 1);
    assert.deepEqual(await page.evaluate(() => window.shared[0]),
                     { title: "What's News - Quillmere #11 - Quillmere", url: `${rig.origin}/?sheet#k/4/30` });
    await page.goto(rig.origin + '/#k/4/30');
    await waitForPlace(page, '#k/4/30', 30);
    await page.click('#share');
    await until(page, () => window.shared.length === 1);
    assert.equal(await page.evaluate(() => window.shared[0]), `${rig.origin}/#k/4/30`);
    assert.match(await page.evaluate(() => document.getElementById('status').textContent), /^The link is copied: /);
    await page.browserContext().close();
  });

  it('finds words in every issue: links to their places, the count told, no key to the program', async () => {
    const page = await newPage(rig);
    await page.goto(rig.origin + '/');
    await waitForText(page, 'Press any key when ready');
    await settle(page);
    await page.focus('#find-words');
    // Line 30 of What's News: "VERDICT, due from Bramblegate in the new year. ..."
    await typeKeys(page, 'due from Bramblegate');
    await page.keyboard.press('Enter');
    await until(page, () => document.querySelector('#find-hits a[href="#k/4/30"]'));
    const found = await page.evaluate(() => ({
      count: document.getElementById('find-count').textContent,
      told: document.getElementById('narration').textContent,
      role: document.getElementById('find').getAttribute('role'),
      label: document.querySelector('label[for=find-words]').textContent,
      type: document.getElementById('find-words').type,
      link: document.querySelector('#find-hits a[href="#k/4/30"]').textContent,
      marked: document.querySelector('#find-hits a[href="#k/4/30"] mark').textContent,
    }));
    assert.equal(found.role, 'search');
    assert.equal(found.label, 'Find in all issues');
    assert.equal(found.type, 'search');
    assert.match(found.count, /^\d+ found in \d+ articles?\.$/);
    assert.equal(found.told, found.count, 'the count in the polite live region');
    assert.match(found.link, /^What's News, Quillmere #11, article 4, line 30/);
    assert.equal(found.marked, 'due from Bramblegate');
    // Every key went to the field: the program still shows its title.
    assert.ok((await rows(page)).some((r) => r.includes('Press any key when ready')));

    // Esc leaves the field, its words kept, and the screen has the keys again.
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.getElementById('find-words').value]),
                     ['screen', 'due from Bramblegate']);
    await pause(300);
    assert.ok((await rows(page)).some((r) => r.includes('Press any key when ready')), 'Esc did not reach the program');

    await page.click('#find-hits a[href="#k/4/30"]');
    await waitForPlace(page, '#k/4/30', 30);
    await until(page, () => document.activeElement.id === 'screen');

    // Nothing found is said too.
    await page.evaluate(() => {
      const field = document.getElementById('find-words');
      field.value = 'no such words in any issue';
      field.form.requestSubmit();
    });
    await until(page, () => document.getElementById('find-count').textContent === 'Nothing found.');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#find-hits li').length), 0);
    await page.browserContext().close();
  });

  it('saves the open article as quillmere --print writes it', async () => {
    const page = await newPage(rig);
    await page.evaluateOnNewDocument(catchDownloads);
    await page.goto(rig.origin + '/#k/4/30');
    await waitForPlace(page, '#k/4/30', 30);
    await page.click('#save-text');
    const saved = await page.evaluate(async () => window.downloaded &&
                                      { name: window.downloaded.name, text: await window.downloaded.blob.text() });
    const tool = process.env.QM_QUILLMERE || path.resolve(__dirname, '../../build/web-tools/src/app/quillmere');
    const printed = execFileSync(tool, ['--print', 'k/4'], { cwd: samplesDir, encoding: 'utf8',
                                                              env: { ...process.env, LC_ALL: 'C.UTF-8' } });
    assert.equal(saved.text, printed);
    assert.equal(saved.name, "Quillmere 11-4 What's News.txt");
    await page.browserContext().close();
  });

  it('takes taps: an issue, an article, then the lower and upper half of the pager', async () => {
    const page = await newPage(rig, { width: 390, height: 844, hasTouch: true, isMobile: true });
    await page.goto(rig.origin + '/');
    await waitForText(page, 'Press any key when ready');
    await settle(page);
    await tapCell(page, 40, 12);
    await waitForText(page, MenuTitle);
    await settle(page);
    let shown = await rows(page);
    const issueRow = shown.findIndex((r) => r.includes('<K>'));
    await tapCell(page, shown[issueRow].indexOf('<K>') + 8, issueRow);
    shown = await waitForText(page, ' Article Selection: 1 of 22 ');
    await settle(page);
    const articleRow = shown.findIndex((r) => r.includes("What's News"));
    await tapCell(page, shown[articleRow].indexOf("What's News") + 3, articleRow);
    await waitForPlace(page, '#k/4/1', 1);
    await settle(page);
    await tapCell(page, 40, 20);
    await waitForPlace(page, '#k/4/24', 24);
    await settle(page);
    await tapCell(page, 40, 3);
    await waitForPlace(page, '#k/4/1', 1);
    assert.ok(await isVisible(page, '#keybar'), 'the key bar stays');
    await page.browserContext().close();
  });
});
