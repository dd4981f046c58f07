// The web edition as an app: quillmere.html opened from disk and from a server, the served
// page installable and reloading offline with one cache per build, the reader's files kept
// across visits and forgotten on request, the note on names that are no issue's, and the
// server's validators and long cache for files named by their hash.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { serve } = require('./serve.js');
const { browsers, startRig, newPage, openPage, waitForText, settle, samplesDir, until, isVisible, giveFiles, textOf, pause,
        withPageServer } = require('./page_rig.js');

const pageDir = process.env.QM_WEB_DIR || path.resolve(__dirname, '../../build/web');
const MenuTitle = ' Quillmere Magazine Selection ';
const statusText = (page) => page.evaluate(() => document.getElementById('status').textContent);

// From the title to issue `letter`'s article menu and into its first article.
async function readArticle(page, letter) {
  await settle(page);  // the title complete and waiting, its key not lost to the drawing
  await page.keyboard.press(' ');
  await waitForText(page, MenuTitle);
  await page.keyboard.press(letter);
  await waitForText(page, 'Article Selection: 1 of');
  await settle(page);
  await page.keyboard.press('Enter');
  await waitForText(page, (r) => r[24].includes(' Begin '));
}

for (const browserName of browsers) describe(`the web edition as an app in ${browserName}`, () => {
  let rig;
  before(async () => { rig = await startRig(browserName); });
  after(async () => { await rig.close(); });

  it('opens quillmere.html from disk, from a server and saved from the browser, with everything inside it', async () => {
    const single = fs.readFileSync(path.join(pageDir, 'quillmere.html'), 'utf8');
    assert.doesNotMatch(single, /\s(?:src|href)="(?!data:)/, 'the file names no other file');
    const scripts = single.match(/script-src ([^;"]*)/)[1];
    assert.doesNotMatch(scripts, /'unsafe-inline'|'unsafe-eval'|'self'|\*/, 'its policy allows only its own scripts');
    for (const where of ['file://' + path.join(pageDir, 'quillmere.html'), rig.origin + '/quillmere.html']) {
      const page = await newPage(rig);
      await page.goto(where);
      await waitForText(page, 'Press any key when ready');
      await readArticle(page, 'k');
      assert.deepEqual(page.requests.filter((url) => url !== where && !url.startsWith('data:')), [], where);
      assert.deepEqual(page.failures, [], where);
      // Back to the title: the page would come back to the article it read.
      await page.click('#start-fresh');
      await waitForText(page, 'Press any key when ready');
      // "Save page as" writes the page as it stands, after its scripts ran: that opens too.
      const saved = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-saved-')), 'Quillmere.html');
      fs.writeFileSync(saved, await page.evaluate(() => '<!DOCTYPE html>\n' + document.documentElement.outerHTML));
      await page.goto('file://' + saved);
      await waitForText(page, 'Press any key when ready');
      await readArticle(page, 'c');
      assert.deepEqual(page.failures, [], `${where}, saved`);
      fs.rmSync(path.dirname(saved), { recursive: true, force: true });
      await page.browserContext().close();
    }
  });

  it('loads its scripts as modules, or inline in quillmere.html, and puts nothing of its own on the window', async () => {
    const cases = [
      { where: rig.origin + '/', scripts: ['module', 'module', 'module', 'module'] },
      { where: 'file://' + path.join(pageDir, 'quillmere.html'), scripts: ['application/gzip', 'application/gzip', ''] },
    ];
    for (const { where, scripts } of cases) {
      const page = await newPage(rig);
      await page.goto(where);
      await waitForText(page, 'Press any key when ready');
      const shown = await page.evaluate(() => ({
        scripts: [...document.scripts].map((script) => script.type),
        globals: Object.keys(window).filter((name) => /quillmere/i.test(name)),
      }));
      assert.deepEqual(shown, { scripts, globals: [] }, where);
      await page.browserContext().close();
    }
  });

  it('starts without the sample issues where they do not come, and says so', async () => {
    await withPageServer(async (server, origin) => {
      const page = await newPage(rig);
      await page.goto(origin + '/');
      await waitForText(page, 'Press any key when ready');
      await until(page, () => /^The sample issues did not come \(.*404.*\); "Open issue files" reads your own\.$/.test(document.getElementById('status').textContent));
      await page.keyboard.press(' ');
      await waitForText(page, MenuTitle);
      assert.deepEqual(page.failures, []);
      await page.browserContext().close();
    }, (name) => !name.endsWith('.data'));
  });

  it('keeps the screen awake while the reader reads, lets it go when hidden and asks again when seen', { skip: browserName !== 'chromium' && 'needs an init script' }, async () => {
    const page = await newPage(rig);
    await page.evaluateOnNewDocument(() => {
      // A Screen Wake Lock that counts; the page's visibility set by the test.
      const log = window.wakeLog = [];
      let state = 'visible';
      Object.defineProperty(document, 'visibilityState', { get: () => state, configurable: true });
      window.setVisibility = (to) => { state = to; document.dispatchEvent(new Event('visibilitychange')); };
      Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
        request: async (type) => {
          log.push('request ' + type);
          const lock = new EventTarget();
          lock.release = async () => { log.push('release'); lock.dispatchEvent(new Event('release')); };
          return lock;
        },
      } });
    });
    await page.goto(rig.origin + '/');
    await waitForText(page, 'Press any key when ready');
    const log = () => page.evaluate(() => window.wakeLog.join(', '));
    assert.equal(await log(), '', 'no lock before the reader reads');
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('ArrowDown');
    await until(page, () => window.wakeLog.length >= 1);
    assert.equal(await log(), 'request screen', 'one lock for many keys');
    await page.evaluate(() => window.setVisibility('hidden'));
    await until(page, () => window.wakeLog.length >= 2);
    await page.evaluate(() => window.setVisibility('visible'));
    await until(page, () => window.wakeLog.length >= 3);
    assert.equal(await log(), 'request screen, release, request screen');
    await page.browserContext().close();
  });

  it('takes Esc in full screen through Keyboard Lock and says how to leave', { skip: browserName !== 'chromium' && 'needs an init script' }, async () => {
    const page = await newPage(rig);
    await page.evaluateOnNewDocument(() => {
      const log = window.lockLog = [];
      Object.defineProperty(navigator, 'keyboard', { configurable: true, value: {
        lock: async (keys) => { log.push('lock ' + keys.join(' ')); },
        unlock: () => { log.push('unlock'); },
      } });
    });
    await page.goto(rig.origin + '/');
    await waitForText(page, 'Press any key when ready');
    if (!await page.evaluate(() => document.fullscreenEnabled === true)) return;
    await page.click('#fullscreen');
    await until(page, () => window.lockLog.length >= 1 && document.getElementById('status').textContent.startsWith('Full screen'));
    assert.equal(await page.evaluate(() => window.lockLog.join(', ')), 'lock Escape');
    assert.match(await statusText(page), /Esc steps back in the reader; hold Esc, or press "Leave full screen", to leave it/);
    await page.click('#fullscreen');
    await until(page, () => document.fullscreenElement === null && window.lockLog.length >= 2);
    assert.equal(await page.evaluate(() => window.lockLog.join(', ')), 'lock Escape, unlock');
    await page.browserContext().close();
  });

  it('says so where the browser cannot unpack quillmere.html', { skip: browserName !== 'chromium' && 'needs an init script' }, async () => {
    const page = await newPage(rig);
    await page.evaluateOnNewDocument(() => { delete window.DecompressionStream; });  // as in a browser before 2023
    await page.goto('file://' + path.join(pageDir, 'quillmere.html'));
    await until(page, () => document.getElementById('failure'));
    assert.match(await statusText(page), /^This browser cannot unpack the reader \(.+\)\. It needs a current Firefox/);
    await page.browserContext().close();
  });

  it('installs, loads and reads offline after one visit, and a new build replaces the old cache', async () => {
    // A copy of the page on a server of its own, which the test changes and then stops.
    await withPageServer(async (server, origin, dir) => {
      const page = await newPage(rig);
      await page.goto(origin + '/');
      await waitForText(page, 'Press any key when ready');
      await page.evaluate(() => navigator.serviceWorker.ready);
      if (browserName === 'chromium') {  // Firefox installs no web apps on the desktop
        const cdp = await page.createCDPSession();
        const manifest = await cdp.send('Page.getAppManifest');
        assert.deepEqual(manifest.errors, []);
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        // A test's browser context is incognito, where nothing installs; nothing else stands in the way.
        assert.deepEqual(installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito'), []);
        await cdp.detach();
      }
      const first = await page.evaluate(() => caches.keys());
      assert.equal(first.length, 1);

      // The next build: its worker takes over at the next visit and leaves one cache, its own.
      const sw = path.join(dir, 'sw.js');
      fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/"version":"([0-9a-f]+)"/, '"version":"$1next"'));
      await page.reload();
      await waitForText(page, 'Press any key when ready');
      await until(page, (old) => caches.keys().then((k) => k.length === 1 && k[0] === old + 'next'), first[0], 20000);
      // The new worker ready, the page says so at once rather than at the next visit.
      await until(page, () => !document.getElementById('update').hidden, undefined, 20000);
      assert.match(await textOf(page, '#update'), /^A new version is ready: Reload$/);

      await server.stop();
      await page.reload();
      await waitForText(page, 'Press any key when ready');
      await readArticle(page, 'b');
      assert.deepEqual(page.failures, []);
      await page.browserContext().close();
    }, () => true);
  });

  it('keeps quillmere.html, served from a site, for offline visits after one', async () => {
    await withPageServer(async (server, origin) => {
      const where = origin + '/quillmere.html';
      const page = await newPage(rig);
      await page.goto(where);
      await waitForText(page, 'Press any key when ready');
      await page.evaluate(() => navigator.serviceWorker.ready);
      await until(page, () => caches.keys().then((names) => Promise.all(names.map((n) => caches.open(n).then((c) => c.match('quillmere.html')))))
        .then((hits) => hits.some(Boolean)), undefined, 20000);
      await server.stop();
      await page.reload();
      await waitForText(page, 'Press any key when ready');
      await readArticle(page, 'k');
      assert.deepEqual(page.failures, []);
      await page.browserContext().close();
    });
  });

  it('says in plain words what to open, saved as one file that runs no script', { skip: browserName !== 'chromium' && 'MHTML is Chromium\'s' }, async () => {
    // Chromium's "Save page as, single file" is MHTML, which opens with scripts off.
    for (const from of ['/', '/quillmere.html']) {
      const page = await newPage(rig, { width: 800, height: 600 });
      await page.goto(rig.origin + from);
      await waitForText(page, 'Press any key when ready');
      const cdp = await page.createCDPSession();
      const { data } = await cdp.send('Page.captureSnapshot', { format: 'mhtml' });
      await cdp.detach();
      const saved = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-mhtml-')), 'Quillmere.mhtml');
      fs.writeFileSync(saved, data);
      await page.browserContext().close();
      const copy = await newPage(rig, { width: 800, height: 600 });
      await copy.goto('file://' + saved);
      // The words show once no script has taken the page in 4 s; no script of the page's
      // runs to be waited on, so the test looks from outside.
      const look = () => copy.evaluate(() => ({
        words: document.getElementById('not-started').textContent,
        visible: getComputedStyle(document.getElementById('not-started')).visibility === 'visible',
        controls: [...document.querySelectorAll('.bar')]
          .some((bar) => bar.getClientRects().length > 0 && getComputedStyle(bar).visibility === 'visible'),
      }));
      let shown = await look();
      for (let waited = 0; waited < 10000 && (!shown.visible || shown.controls); waited += 250) {
        await pause(250);
        shown = await look();
      }
      assert.match(shown.words, /cannot run its program here.*quillmere\.html/s, from);
      assert.ok(shown.visible, `${from}: the words shown`);
      assert.equal(shown.controls, false, `${from}: no dead controls beside the words`);
      fs.rmSync(path.dirname(saved), { recursive: true, force: true });
      await copy.browserContext().close();
    }
  });

  it('keeps the reader\'s file across a reload, and forgets it on request', async () => {
    const page = await openPage(rig, '?samples=none');
    assert.equal(await isVisible(page, '#forget-files'), false, 'nothing to forget yet');
    await giveFiles(page, '#open-files', path.join(samplesDir, 'QLM-03.TXT'));
    await until(page, () => document.getElementById('status').textContent.includes('Added QLM-03.TXT, kept'));
    await page.reload();
    await waitForText(page, 'Press any key when ready');
    await until(page, () => document.getElementById('status').textContent !== '');
    assert.match(await statusText(page), /QLM-03\.TXT, kept on this device: here again/);
    await readArticle(page, 'c');

    await page.click('#forget-files');
    await until(page, () => document.getElementById('status').textContent.includes('forgotten'));
    assert.equal(await isVisible(page, '#forget-files'), false);
    await page.click('#start-fresh');  // a reload, from the title rather than the article read
    await waitForText(page, 'Press any key when ready');
    await page.keyboard.press(' ');
    await waitForText(page, MenuTitle);
    await page.keyboard.press('c');
    await waitForText(page, ' Quillmere #3 not in default directory ');
    await page.browserContext().close();
  });

  it('takes a file given while the kept ones are still being read back, over the older one', async () => {
    // A loaded machine's storage, slow to say whether anything was kept; and every status said.
    const page = await newPage(rig, { width: 1024, height: 768 });
    await page.evaluateOnNewDocument(() => {
      const databases = indexedDB.databases.bind(indexedDB);
      indexedDB.databases = () => new Promise((resolve) => setTimeout(resolve, 700)).then(databases);
      window.said = [];
      document.addEventListener('DOMContentLoaded', () => {
        const status = document.getElementById('status');
        new MutationObserver(() => window.said.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
      });
    });
    const issue = (words) => Buffer.from(Array.from({ length: 700 }, (_, i) => `${words} ${i + 1}`).join('\r\n') + '\r\n', 'latin1');
    await page.goto(rig.origin + '/?samples=none');
    await waitForText(page, 'Press any key when ready');
    await giveFiles(page, '#open-files', [{ name: 'QLM-12.TXT', buffer: issue('Older line') }]);
    await until(page, () => document.getElementById('status').textContent.startsWith('Added QLM-12.TXT, kept'));

    await page.reload();
    await waitForText(page, 'Press any key when ready');
    await giveFiles(page, '#open-files', [{ name: 'qlm-12.txt', buffer: issue('Newer line') }]);
    await until(page, () => document.getElementById('status').textContent.startsWith('Added qlm-12.txt, kept'));
    await readArticle(page, 'l');  // keys wait for the kept files: all read back by now
    const said = await page.evaluate(() => window.said.filter(Boolean));
    assert.deepEqual(said.filter((text) => text.includes('here again')), ['QLM-12.TXT, kept on this device: here again.'],
                     'only the file kept at the first visit is back again');
    assert.match(said.at(-1), /^Added qlm-12\.txt, kept(?: on this device|, not promised)\.$/, said.join(' | '));
    const shown = (await textOf(page, '#screen-text')).split('\n');
    assert.ok(shown.some((row) => row.includes('Newer line')) && !shown.some((row) => row.includes('Older line')),
              `the file given last is read:\n${shown.join('\n')}`);
    await page.evaluate(() => { document.getElementById('kept').open = true; });
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#kept-list button')].map((b) => b.getAttribute('aria-label'))),
                     ['Remove qlm-12.txt']);
    await page.browserContext().close();
  });

  it('says which names it takes, on one short line however many files are given', async () => {
    // A small issue file, so that 500 of them pass quickly into either browser.
    const issue = Buffer.from(Array.from({ length: 700 }, (_, i) => `Line ${i + 1}`).join('\r\n') + '\r\n', 'latin1');
    const cases = [
      { what: 'one file of another name', files: [{ name: 'magazine-11.txt', buffer: issue }],
        status: /^Not taken, not an issue name: magazine-11\.txt\.$/, note: true, reads: null },
      { what: 'an issue name in another case', files: [{ name: 'qlm-12.txt', buffer: issue }],
        status: /^Added qlm-12\.txt, kept(?: on this device|, not promised)\.$/, note: false, reads: 'l' },
      { what: '500 files, 488 of other names',
        files: Array.from({ length: 500 }, (_, i) => ({
          name: i < 12 ? `qlm-${String(i + 1).padStart(2, '0')}.${i ? 'txt' : 'asc'}` : `a-rather-long-file-name-number-${i}.txt`,
          buffer: i < 12 ? issue : Buffer.from('x'),
        })),
        status: /^Added 12 issue files, kept(?: on this device|, not promised); 488 not taken, not issue names: a-rather-l…er-\d+\.txt, a-rather-l…er-\d+\.txt and 486 more\.$/,
        note: true, reads: 'l' },
    ];
    for (const { what, files, status, note, reads } of cases) {
      const page = await openPage(rig, '?samples=none', { width: 1024, height: 768 });
      await giveFiles(page, '#open-files', files);
      await until(page, () => document.getElementById('status').textContent !== '');
      const shown = await page.evaluate(() => {
        const e = document.getElementById('status');
        return { text: e.textContent, height: e.getBoundingClientRect().height, line: parseFloat(getComputedStyle(e).lineHeight) };
      });
      assert.match(shown.text, status, what);
      // Said as the browser answered: a promise to keep the files, or none.
      if (reads) {
        const promised = await page.evaluate(() => navigator.storage.persisted());
        assert.equal(shown.text.includes('not promised'), !promised, `${what}: persisted ${promised}`);
      }
      assert.ok(shown.height < 1.5 * shown.line, `${what}: the status line is one line (${shown.height} px)`);
      assert.equal(await isVisible(page, '#names-note'), note, what);
      if (note) {
        const text = await page.evaluate(() => document.getElementById('names-note').textContent);
        for (const name of fs.readdirSync(samplesDir)) assert.ok(text.includes(name), `${what}: the note names ${name}`);
      }
      if (reads) await readArticle(page, reads);
      await page.browserContext().close();
    }
  });
});

describe('the server', () => {
  let server, origin;
  before(async () => {
    server = await serve(pageDir, 0);
    origin = `http://127.0.0.1:${server.address().port}`;
  });
  after(async () => { await server.stop(); });

  it('sends validators, and caches for good only the files named by their hash', async () => {
    const program = fs.readdirSync(pageDir).find((name) => /^quillmere-sources\.[0-9a-f]{10}\.js$/.test(name));
    assert.ok(program, 'the program\'s module is named by its hash');
    const cases = [
      { file: '/', cache: 'no-cache' },
      { file: '/sw.js', cache: 'no-cache' },
      { file: '/quillmere.html', cache: 'no-cache' },
      { file: '/' + program, cache: 'public, max-age=31536000, immutable' },
    ];
    for (const { file, cache } of cases) {
      for (const encoding of ['gzip', 'identity']) {
        const first = await fetch(origin + file, { headers: { 'accept-encoding': encoding } });
        await first.arrayBuffer();
        assert.equal(first.status, 200, file);
        assert.equal(first.headers.get('cache-control'), cache, file);
        const tag = first.headers.get('etag');
        assert.match(tag, /^"[^"]+"$/, file);
        const again = await fetch(origin + file, { headers: { 'accept-encoding': encoding, 'if-none-match': tag } });
        assert.equal(again.status, 304, `${file} (${encoding}) unchanged`);
        assert.equal((await again.arrayBuffer()).byteLength, 0);
        const other = await fetch(origin + file, { headers: { 'accept-encoding': encoding, 'if-none-match': '"other"' } });
        assert.equal(other.status, 200, `${file} (${encoding}) with another tag`);
        await other.arrayBuffer();
      }
    }
  });
});
