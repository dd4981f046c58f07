// The page's Find in all issues, in headless Chromium: one search reads every article of
// the twelve sample issues through the program's finder in the WebAssembly module, and
// lists its hits as links. Timed in the page from the form's submission to the list in the
// document (the search, the hits handed over, the links made; layout and paint not
// counted). Used by bench/webbench.js; alone, `node bench/websearch_bench.js` prints its
// lines after scripts/web.sh build.
'use strict';
const path = require('path');
const { startRig, openPage, settle, pause } = require(path.join(__dirname, '../tests/web/page_rig.js'));

const searches = Number(process.env.QM_WEB_SEARCHES || 30);
const { median, quantile, ms } = require('./web_figures.js');

// The queries, from no hit to the most; the page lists the first 200 hits of each.
const Queries = [
  ['no such words anywhere', 'absent: every line read, no hit'],
  ['due from Bramblegate', 'a phrase of three words'],
  ['glass', 'a word'],
  ['the', 'the commonest word'],
];

async function measureSearch(rig, report) {
  const page = await openPage(rig);
  await settle(page);
  const time = (words) => page.evaluate((w) => {
    const field = document.getElementById('find-words');
    field.value = w;
    const t0 = performance.now();
    field.form.requestSubmit();
    const took = performance.now() - t0;
    return { took, said: document.getElementById('find-count').textContent,
             listed: document.querySelectorAll('#find-hits li').length };
  }, words);
  const first = await time(Queries[0][0]);  // the finder's buffers made at the first search
  // As a reader comes to it: the field chosen first, which readies the finder.
  const reader = await openPage(rig);
  await settle(reader);
  await reader.focus('#find-words');
  await pause(500);
  const chosen = await reader.evaluate((w) => {
    const field = document.getElementById('find-words');
    field.value = w;
    const t0 = performance.now();
    field.form.requestSubmit();
    return performance.now() - t0;
  }, Queries[0][0]);
  await reader.browserContext().close();
  const rows = [];
  let slowest = 0;
  for (const [words, why] of Queries) {
    const times = [];
    let last = null;
    for (let i = 0; i < searches; i++) {
      last = await time(words);
      times.push(last.took);
    }
    slowest = Math.max(slowest, ...times);
    rows.push(`| "${words}" (${why}) | ${last.said.replace(/\.$/, '')} | ${ms(median(times))} | ${ms(quantile(times, 0.95))} | ${ms(Math.max(...times))} |`);
  }
  await page.browserContext().close();
  report.push(`Find in all issues (${searches} searches of each query; one search reads every article of all twelve sample issues; timed in the page from the form's submission to the hits listed as links):`, '',
              '| Query | found | median | p95 | slowest |', '|---|---|---:|---:|---:|', ...rows, '',
              `First search of a page: ${ms(first.took)} with the field never chosen (the finder's buffers made, its code compiled), ${ms(chosen)} once the field has been chosen (which readies the finder). Slowest search of all twelve issues: ${ms(slowest)} (target under 50 ms: ${slowest < 50 ? 'met' : 'not met'}).`, '');
}

module.exports = { measureSearch };

if (require.main === module) {
  (async () => {
    const rig = await startRig();
    const report = [];
    try { await measureSearch(rig, report); } finally { await rig.close(); }
    process.stdout.write(report.join('\n') + '\n');
  })().catch((error) => { console.error(error); process.exit(1); });
}
