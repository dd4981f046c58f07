// The web edition's figures as an app, in headless Chromium: quillmere.html's size and its
// first frame from file://, the bytes of a second visit, the first frame of a reload
// offline, and the memory that twelve 10 MiB issue files of the reader's take.
// bench/webbench.js runs it (scripts/web.sh bench); QM_WEB_DIR names another build of the
// page to measure (`--memory` alone: the memory figure, of an older build too).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve } = require('../tests/web/serve.js');
const puppeteer = require('puppeteer-core');
const { waitForText, pageDir, chromiumPath, newPage, watch, until, pause } = require('../tests/web/page_rig.js');

const { median, ms } = require('./web_figures.js');
const kib = (n) => (n / 1024).toFixed(1) + ' KiB';
const mib = (n) => (n / 1048576).toFixed(1) + ' MiB';
const titleAt = (page) => page.evaluate(() => window.watched.titleAt);

// The processes of the browser that runs on `profile`: the one started with that profile,
// and every process below it.
function browserTree(profile) {
  const out = execFileSync('ps', ['-eo', 'pid=,ppid=,args='], { encoding: 'utf8' });
  const children = new Map();
  let top = 0;
  for (const line of out.trim().split('\n')) {
    const [, pid, ppid, args] = line.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/);
    if (!children.has(Number(ppid))) children.set(Number(ppid), []);
    children.get(Number(ppid)).push(Number(pid));
    if (Number(ppid) === process.pid && args.includes(`--user-data-dir=${profile}`)) top = Number(pid);
  }
  const tree = [];
  const walk = (pid) => { tree.push(pid); for (const child of children.get(pid) || []) walk(child); };
  if (top) walk(top);
  return tree;
}
// Proportional set size (kB in smaps_rollup) summed over those processes.
function browserPss(profile) {
  let total = 0;
  for (const pid of browserTree(profile)) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]) * 1024;
    } catch { /* gone meanwhile, or not ours to read */ }
  }
  return total;
}
async function memory(page, profile) {
  const cdp = await page.createCDPSession();
  for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
  await pause(1000);  // freed memory handed back
  const heap = await cdp.send('Runtime.getHeapUsage');
  await cdp.detach();
  return { pss: browserPss(profile), heap: heap.usedSize, backing: heap.backingStorageSize || 0 };
}

async function measureMemory(rig) {
  // Twelve issue files of 10 MiB each, given through the file control, beside the page
  // without them (no samples, so that only the reader's files count).
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-bench-'));
  const names = ['QLM-01.ASC', ...Array.from({ length: 11 }, (_, i) => `QLM-${String(i + 2).padStart(2, '0')}.TXT`)];
  const line = Buffer.from('A line of a large issue file, to be read one screen at a time.\r\n', 'latin1');
  const size = 10 * 1048576;
  const content = Buffer.alloc(size);
  for (let at = 0; at < size; at += line.length) line.copy(content, at);
  const files = names.map((name) => { const file = path.join(dir, name); fs.writeFileSync(file, content); return file; });
  // A browser profile on disk, as a reader's is: in the tests' private contexts the browser
  // keeps IndexedDB in memory, which would count the kept files a second time.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-profile-'));
  const browser = await puppeteer.launch({
    browser: 'chrome', headless: true, executablePath: chromiumPath(), args: ['--no-sandbox'], userDataDir: profile,
    defaultViewport: { width: 1320, height: 900, deviceScaleFactor: 1 },
  });
  const page = (await browser.pages())[0] || await browser.newPage();
  await page.goto(`${rig.origin}/?samples=none`);
  await waitForText(page, 'Press any key when ready');
  await pause(2000);
  const empty = await memory(page, profile);
  await (await page.$('#open-files')).uploadFile(...files);
  await until(page, () => /^Added/.test(document.getElementById('status').textContent), null, 60000);
  const full = await memory(page, profile);
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
  const given = size * names.length;

  return { given, empty, full };
}

// `desktop`: the served page's figures to set these beside ({firstFrame} in ms).
async function measureApp(rig, report, loads, desktop = {}) {
  // quillmere.html from disk, each load in a new context.
  const single = path.join(pageDir, 'quillmere.html');
  const fromDisk = [];
  for (let i = 0; i < loads; i++) {
    const page = await newPage(rig);
    await page.goto('file://' + single);
    await waitForText(page, 'Press any key when ready');
    fromDisk.push(await titleAt(page));
    await page.browserContext().close();
  }

  // A second visit, and a reload offline, each on a server of its own that counts its bytes.
  const visits = { sw: [], http: [] }, offline = [], updates = [];
  for (let i = 0; i < Math.min(loads, 10); i++) {
    for (const mode of ['sw', 'http']) {
      const server = await serve(pageDir, 0);
      const origin = `http://127.0.0.1:${server.address().port}/`;
      // Each page of the visit in the same context, the worker bypassed for the HTTP cache alone.
      const visit = async (context) => {
        const page = await context.newPage();
        await page.setViewport({ width: 1320, height: 900 });
        await page.evaluateOnNewDocument(watch);
        if (mode === 'http') await page.setBypassServiceWorker(true);
        return page;
      };
      const context = await rig.browser.createBrowserContext();
      let page = await visit(context);
      await page.goto(origin);
      await waitForText(page, 'Press any key when ready');
      if (mode === 'sw') await page.evaluate(() => navigator.serviceWorker.ready);
      await pause(500);  // the worker's cache filled
      const first = { bytes: server.sent(), requests: server.requests };
      await page.close();
      page = await visit(context);
      await page.goto(origin);
      await waitForText(page, 'Press any key when ready');
      await pause(1000);  // the worker's check for a new build, if any
      visits[mode].push({ first, bytes: server.sent() - first.bytes, requests: server.requests - first.requests });
      if (mode === 'sw') {
        // The worker's own check for a new build, as the browser makes it now and then.
        const before = server.sent();
        await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
        updates.push(server.sent() - before);
        await server.stop();
        await page.reload();
        await waitForText(page, 'Press any key when ready');
        offline.push(await titleAt(page));
      }
      await context.close();
      await server.stop();
    }
  }

  const { given, empty, full } = await measureMemory(rig);
  const html = fs.statSync(single).size;
  const sw = visits.sw.map((v) => v.bytes), http = visits.http.map((v) => v.bytes);
  const firstVisit = median(visits.sw.map((v) => v.first.bytes));
  const served = desktop.firstFrame ? `the served page's, over the network: ${ms(desktop.firstFrame)}` : '';
  report.push('', 'The app (quillmere.html, the service worker, the reader\'s files; ' +
              `${loads} loads from disk, ${visits.sw.length} visits of each kind, each on a server of its own that counts the bytes it sends, headers included):`, '',
              '| What | figure | beside | target |', '|---|---:|---|---|',
              `| quillmere.html, the whole page in one file | ${kib(html)} | the served files: ${kib(firstVisit)} on the wire at a first visit (gzip) | |`,
              `| first complete frame, quillmere.html from file:// (median) | ${ms(median(fromDisk))} | ${served} | under 300 ms |`,
              `| second visit, nothing changed, with the service worker (median) | ${kib(median(sw))} in ${median(visits.sw.map((v) => v.requests))} requests | first visit ${kib(firstVisit)} | under 5 KiB |`,
              `| the worker's check for a new build, nothing changed (\`registration.update()\`; median) | ${kib(median(updates))} in 1 request | | |`,
              `| second visit, the HTTP cache alone (service worker blocked; median) | ${kib(median(http))} in ${median(visits.http.map((v) => v.requests))} requests | | under 5 KiB |`,
              `| first complete frame of a reload offline (median) | ${ms(median(offline))} | ${served} | under 300 ms |`,
              `| memory with 12 files of 10 MiB given (${mib(given)}), above the page without them | ${mib(full.pss - empty.pss)} (${((full.pss - empty.pss) / given).toFixed(2)}x) | the page without them: ${mib(empty.pss)} | at most 1.1x (${mib(given * 1.1)}) |`,
              `| the same, in the page's ArrayBuffers (V8's backing stores) | ${mib(full.backing - empty.backing)} | JS heap ${mib(empty.heap)} before, ${mib(full.heap)} after | |`, '');
  report.push('*Memory*: the proportional set size (PSS, from `/proc/<pid>/smaps_rollup`) summed over every ' +
              'process of the browser that holds the page (one started for it, on a profile of its own), after three forced garbage collections (CDP `HeapProfiler.collectGarbage`) ' +
              'and a second\'s rest, in a browser profile on disk (a private context keeps IndexedDB in memory); ' +
              'the files given by path, as a file chooser gives them. ' +
              '`Runtime.getHeapUsage` gives the ArrayBuffer row.', '');
}

module.exports = { measureApp, measureMemory };

if (require.main === module) {
  // Alone: the figures of the build in QM_WEB_DIR (or build/web), on standard output.
  const { startRig } = require('../tests/web/page_rig.js');
  (async () => {
    const rig = await startRig();
    if (process.argv.includes('--memory')) {  // an older build has no quillmere.html
      const { given, empty, full } = await measureMemory(rig);
      console.log(`12 files of 10 MiB (${mib(given)}): ${mib(full.pss - empty.pss)} above the page without them ` +
                  `(${mib(empty.pss)}); ArrayBuffers ${mib(full.backing - empty.backing)}`);
    } else {
      const report = [];
      await measureApp(rig, report, Number(process.env.QM_WEB_LOADS || 10));
      console.log(report.join('\n'));
    }
    await rig.close();
  })().catch((error) => { console.error(error); process.exit(1); });
}
