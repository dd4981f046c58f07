// The web edition's figures in headless Chromium, on the page served from build/web over
// loopback: page load to the first complete frame, key to painted frame, what the page
// transfers, and CPU while idle, beside an empty page idling in the same browser.
// Run by `scripts/web.sh bench`; writes its report to standard output and, with --write,
// between the webbench markers of BENCHMARKS.md.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const rigPath = path.join(__dirname, '../tests/web/page_rig.js');
const { startRig, openPage, newPage, waitForText, settle, until, pause, giveFiles } = require(rigPath);
const { measureApp } = require('./webapp_bench.js');
const { measurePhases } = require('./webphases.js');
const { measureSearch } = require('./websearch_bench.js');

const root = path.resolve(__dirname, '..');
const loads = Number(process.env.QM_WEB_LOADS || 20);
const reps = Number(process.env.QM_WEB_REPS || 100);

const { median, quantile, ms } = require('./web_figures.js');
const kib = (n) => (n / 1024).toFixed(1) + ' KiB';

// The processes below `rootPid` (itself included), from /proc.
function processTree(rootPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const tree = [];
  const walk = (pid) => { tree.push(pid); for (const child of children.get(pid) || []) walk(child); };
  walk(rootPid);
  return tree;
}
// CPU time (ns) each thread of `pids` has run, by "pid/tid", from /proc schedstat.
function threadNs(pids) {
  const times = new Map();
  for (const pid of pids) {
    let tids = [];
    try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tids) {
      try { times.set(`${pid}/${tid}`, Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0])); } catch { /* gone */ }
    }
  }
  return times;
}
const sumNs = (times, pid) => [...times].reduce((a, [key, ns]) => (pid === undefined || key.startsWith(pid + '/') ? a + ns : a), 0);

// The renderer process that runs `page`: the one whose main thread takes the 150 ms the
// page is made to spend.
async function rendererOf(page, browserPid) {
  const before = threadNs(processTree(browserPid));
  await page.evaluate(() => { const end = performance.now() + 150; while (performance.now() < end) { /* busy */ } });
  const after = threadNs(processTree(browserPid));
  let best = 0, most = 0;
  for (const [key, ns] of after) {
    const [pid, tid] = key.split('/');
    const spent = ns - (before.get(key) || 0);
    if (pid === tid && spent > most) { most = spent; best = Number(pid); }
  }
  return best;
}

// CPU while the page idles `seconds`: the page's main-thread task time (the browser's own
// metric), its renderer process's threads, and every process of the browser.
async function idleCpu(page, browserPid, seconds = 5) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const renderer = await rendererOf(page, browserPid);
  await pause(500);  // the busy loop's own aftermath
  const frames0 = await page.evaluate(() => window.watched.frames);
  const task0 = await metric('TaskDuration');
  const tree0 = threadNs(processTree(browserPid));
  await pause(seconds * 1000);
  const task1 = await metric('TaskDuration');
  const tree1 = threadNs(processTree(browserPid));
  const frames1 = await page.evaluate(() => window.watched.frames);
  await cdp.detach();
  return { page: (task1 - task0) * 1000, renderer: (sumNs(tree1, renderer) - sumNs(tree0, renderer)) / 1e6,
           browser: (sumNs(tree1) - sumNs(tree0)) / 1e6, frames: frames1 - frames0 };
}

// Key to painted frame: the key's event is dispatched in the page; `present` is when the
// program's new frame is on the canvas, `painted` the start of the next animation frame,
// the one the browser paints it in.
async function keyTimes(page, key, code) {
  return page.evaluate(async ({ key, code }) => {
    const q = window.watched;
    const frame = new Promise((resolve) => { q.onFrame = resolve; });
    const t0 = performance.now();
    document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true }));
    const presented = await frame;
    q.onFrame = null;
    const painted = await new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
    // Let the program finish the move (the indicator comes in a frame of its own).
    await new Promise((resolve) => setTimeout(resolve, 30));
    return { present: presented - t0, painted: painted - t0 };
  }, { key, code });
}

async function main() {
  const rig = await startRig();
  const version = (await rig.browser.version()).replace(/^\D*\//, '');
  const report = [];
  const when = new Date().toISOString().replace('T', ' ').slice(0, 16);
  report.push(`Measured ${when} UTC by \`scripts/web.sh bench\` on:`, '', '| | |', '|---|---|',
              `| CPUs (nproc) | ${os.cpus().length} |`, `| CPU | ${os.cpus()[0].model.trim()} |`,
              `| browser | headless Chromium ${version} (Debian) |`,
              `| Emscripten | ${execFileSync('emcc', ['--version'], { encoding: 'utf8' }).split('\n')[0].replace(/.* (\d+\.\d+\.\d+).*/, '$1')} |`,
              `| load average at the start | ${os.loadavg().map((x) => x.toFixed(2)).join(' ')} |`, '');

  // Page load to the first complete frame, each load in a fresh context (empty cache).
  const firsts = [], loaded = [], sizes = new Map();
  for (let i = 0; i < loads; i++) {
    const page = await openPage(rig);
    const t = await page.evaluate(() => ({ title: window.watched.titleAt,
      load: performance.getEntriesByType('navigation')[0].loadEventEnd }));
    firsts.push(t.title);
    loaded.push(t.load);
    if (i === 0) {
      for (const entry of await page.evaluate(() => performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
        .map((e) => ({ name: e.name, transfer: e.transferSize, encoded: e.encodedBodySize, decoded: e.decodedBodySize })))) {
        sizes.set(new URL(entry.name).pathname.replace(/^\/$/, '/index.html'), entry);
      }
    }
    await page.browserContext().close();
  }
  // The same on a phone: 390x844 CSS px at 3 device pixels each, touch, the key bar shown.
  const Phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const phoneFirsts = [];
  for (let i = 0; i < loads; i++) {
    const page = await openPage(rig, '', Phone);
    phoneFirsts.push(await page.evaluate(() => window.watched.titleAt));
    await page.browserContext().close();
  }
  // The browser's own floor: a page with nothing on it, loaded the same way.
  const blanks = [];
  for (let i = 0; i < loads; i++) {
    const blank = await newPage(rig);
    await blank.goto(rig.origin + '/missing-page-for-reference');
    blanks.push(await blank.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
    await blank.browserContext().close();
  }
  report.push(`Page load (${loads} loads, each in a new browser context; page time from the start of navigation):`, '',
              '| What | median | p95 | target |', '|---|---:|---:|---|',
              `| first complete frame (the title screen on the canvas) | ${ms(median(firsts))} | ${ms(quantile(firsts, 0.95))} | under 300 ms |`,
              `| the same on a phone (390x844 at 3x, touch) | ${ms(median(phoneFirsts))} | ${ms(quantile(phoneFirsts, 0.95))} | under 300 ms |`,
              `| load event, for comparison | ${ms(median(loaded))} | ${ms(quantile(loaded, 0.95))} | |`,
              `| reference: load event of a page with nothing on it | ${ms(median(blanks))} | ${ms(quantile(blanks, 0.95))} | |`, '');

  // The same on a phone-speed CPU, phase by phase.
  await measurePhases(rig, report, loads);

  // What the page transfers, gzip-compressed by the server.
  const font = fs.readFileSync(path.join(root, 'src/web/cp437_font.cpp'), 'utf8');
  const glyphBytes = Buffer.from((font.match(/0x[0-9A-F]{2}/g) || []).map((h) => parseInt(h, 16)));
  const rows = [];
  let total = 0;
  for (const [name, s] of sizes) {
    total += s.encoded;
    rows.push(`| ${name.slice(1)} | ${kib(s.decoded)} | ${kib(s.encoded)} |`);
  }
  report.push('Transfer (gzip, as served; the bundled sample issues are data, not program):', '',
              '| File | size | transferred |', '|---|---:|---:|', ...rows,
              `| font (256 glyphs of 8x16, inside quillmere.wasm) | ${kib(glyphBytes.length)} | ${kib(zlib.gzipSync(glyphBytes, { level: 9 }).length)} |`,
              `| **all** | | **${kib(total)}** |`, '');
  const program = [...sizes].filter(([n]) => !n.endsWith('.data')).reduce((a, [, s]) => a + s.encoded, 0);
  report.push(`Program without the sample issues (html, js, wasm with the font): **${kib(program)}** (target: under 500 KiB).`, '');

  // Key to painted frame in the longest article: issue 2's article 7, 665 lines, given by
  // the reader (so that forgetting it later fails a load).
  const page = await openPage(rig, '?samples=none');
  await giveFiles(page, '#open-files', path.join(root, 'build/web-samples/QLM-02.TXT'));
  await until(page, () => document.getElementById('status').textContent.includes('QLM-02.TXT'));
  await page.keyboard.press(' ');
  await waitForText(page, ' Quillmere Magazine Selection ');
  await page.keyboard.press('b');
  await waitForText(page, 'Article Selection: 1 of');
  for (let i = 0; i < 6; i++) await page.keyboard.press('ArrowDown');
  await waitForText(page, 'Article Selection: 7 of');
  await settle(page);
  const menu = [];
  for (let i = 0; i < reps; i++) menu.push(await keyTimes(page, i % 2 ? 'ArrowUp' : 'ArrowDown', i % 2 ? 'ArrowUp' : 'ArrowDown'));
  await page.keyboard.press('Enter');
  await waitForText(page, (r) => r[24].includes('Begin'));
  await settle(page);
  const moves = { 'Article menu Down/Up': menu };
  const run = async (label, keys) => {
    const times = [];
    for (let i = 0; i < reps; i++) {
      const [key, code] = keys[i % keys.length];
      times.push(await keyTimes(page, key, code));
    }
    moves[label] = times;
  };
  await run('Pager PgDn/PgUp', [['PageDown', 'PageDown'], ['PageUp', 'PageUp']]);
  await run('Pager Down/Up', [['ArrowDown', 'ArrowDown'], ['ArrowUp', 'ArrowUp']]);
  await run('Pager End/Home', [['End', 'End'], ['Home', 'Home']]);
  const frameMs = await page.evaluate(() => new Promise((resolve) => {
    const t = []; const step = (now) => { t.push(now); if (t.length < 61) requestAnimationFrame(step); else resolve((t[60] - t[0]) / 60); };
    requestAnimationFrame(step);
  }));
  report.push(`Key to painted frame (${reps} keys a row; the key event dispatched in the page; *on canvas*: the new frame drawn; *painted*: the start of the animation frame that shows it; one animation frame here is ${ms(frameMs)}):`, '',
              '| Keys | on canvas (median / p99) | painted (median / p99) | target |', '|---|---:|---:|---|');
  for (const [label, times] of Object.entries(moves)) {
    const p = times.map((t) => t.present), q = times.map((t) => t.painted);
    report.push(`| ${label} | ${ms(median(p))} / ${ms(quantile(p, 0.99))} | ${ms(median(q))} / ${ms(quantile(q, 0.99))} | within one frame (${ms(frameMs)}) |`);
  }
  report.push('');

  // CPU while idle, 10 s in the pager and 5 s at each other screen, beside an empty page in
  // the same browser.
  const browserPid = rig.browser.process().pid;
  const idle = [];
  idle.push(['Pager, article 7 of issue 2 (10 s)', await idleCpu(page, browserPid, 10)]);
  await page.keyboard.press('Escape');
  await waitForText(page, 'Article Selection: 7 of');
  await settle(page);
  idle.push(['Article menu', await idleCpu(page, browserPid)]);
  await page.click('#forget-files');
  await until(page, () => document.getElementById('status').textContent.includes('forgotten'));
  await page.keyboard.press('Enter');
  await until(page, () => !document.getElementById('restart').hidden);
  idle.push(['Ended on a failed load (its message blinking)', await idleCpu(page, browserPid)]);
  await page.browserContext().close();
  const title = await openPage(rig);
  await pause(2000);  // a new renderer's start-up work out of the way
  idle.push(['Title screen', await idleCpu(title, browserPid)]);
  await title.browserContext().close();
  const blank = await newPage(rig);
  await blank.goto(rig.origin + '/missing-page-for-reference');
  await pause(2000);
  idle.push(['Reference: a page with nothing on it', await idleCpu(blank, browserPid)]);
  await blank.browserContext().close();
  report.push('CPU while idle (5 s each, the pager 10 s; *page*: the page\'s main-thread task time from the browser\'s own metrics; ' +
              '*renderer*: every thread of the page\'s renderer process, *browser*: every Chromium process, both from /proc schedstat):', '',
              '| Screen | frames | page | renderer | browser |', '|---|---:|---:|---:|---:|');
  for (const [label, r] of idle) report.push(`| ${label} | ${r.frames} | ${ms(r.page)} | ${ms(r.renderer)} | ${ms(r.browser)} |`);

  // Find in all issues (bench/websearch_bench.js).
  await measureSearch(rig, report);

  // The app: quillmere.html, a second visit, a reload offline, the reader's files in memory.
  await measureApp(rig, report, loads, { firstFrame: median(firsts) });

  await rig.close();
  const text = report.join('\n') + '\n';
  process.stdout.write(text);
  if (process.argv.includes('--write')) {
    const file = path.join(root, 'BENCHMARKS.md');
    const doc = fs.readFileSync(file, 'utf8');
    const begin = '<!-- webbench:begin -->\n', end = '<!-- webbench:end -->';
    const a = doc.indexOf(begin), b = doc.indexOf(end);
    if (a < 0 || b < 0) throw new Error('BENCHMARKS.md has no webbench markers');
    fs.writeFileSync(file, doc.slice(0, a + begin.length) + text + doc.slice(b));
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
