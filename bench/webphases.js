// The first frame's phases on a phone-speed CPU: the page loaded as a phone (390x844 CSS px
// at 3 device pixels, touch) with Chromium's CPU throttled 4x, each load in a new context,
// and when each step ended, from the start of navigation: the HTML, the program fetched (the
// module that carries its wasm; a .wasm of its own in older builds), the page's script run,
// the wasm compiled (where it streams in) and instantiated, the program's first frame, the
// title screen complete, and the sample issues fetched (after the title, once it waits).
// bench/webbench.js runs it.
'use strict';
const path = require('path');
const { newPage, waitForText } = require(path.join(__dirname, '../tests/web/page_rig.js'));

const Phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const Throttle = 4;
const { median } = require('./web_figures.js');

// Marks what the page does, in the page, before any of its own scripts run.
function markPhases() {
  const marks = window.quillmerePhases = {};
  const mark = (name) => { if (!(name in marks)) marks[name] = performance.now(); };
  const wasm = WebAssembly;
  const compile = wasm.compileStreaming.bind(wasm);
  wasm.compileStreaming = (source) => compile(source).then((module) => { mark('compiled'); return module; });
  const Instance = wasm.Instance;
  wasm.Instance = function (...args) {
    const instance = new Instance(...args);
    mark('instantiated');
    return instance;
  };
  wasm.Instance.prototype = Instance.prototype;
  // The page's script takes the screen's canvas first thing: its run has begun.
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (this.id === 'screen') mark('script');
    return getContext.apply(this, args);
  };
  // The tests' watch (tests/web/page_rig.js) counts the screen's paints.
  window.watched.onFrame = () => mark('firstFrame');
}

async function loadPhases(rig) {
  const page = await newPage(rig, Phone);
  await page.evaluateOnNewDocument(markPhases);
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: Throttle });
  await page.goto(rig.origin + '/');
  await waitForText(page, 'Press any key when ready');
  // The sample issues come after the title: their phase is read once they have.
  await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /\.data$/.test(e.name)),
                             { polling: 50, timeout: 20000 });
  const t = await page.evaluate(() => {
    const ended = (pattern) => {
      const entry = performance.getEntriesByType('resource').find((e) => pattern.test(new URL(e.name).pathname));
      return entry ? entry.responseEnd : NaN;
    };
    const p = window.quillmerePhases;
    const program = [ended(/\.wasm$/), ended(/quillmere-sources\.[0-9a-f]+\.js$/)].filter(Number.isFinite);
    return {
      html: performance.getEntriesByType('navigation')[0].responseEnd,
      program: program.length ? Math.max(...program) : NaN, script: p.script,
      compiled: p.compiled, instantiated: p.instantiated,
      firstFrame: p.firstFrame, title: window.watched.titleAt, data: ended(/\.data$/),
    };
  });
  await cdp.detach();
  await page.browserContext().close();
  return t;
}

// Appends the table of the phases' medians over `loads` loads to `report`.
async function measurePhases(rig, report, loads) {
  const runs = [];
  for (let i = 0; i < loads; i++) runs.push(await loadPhases(rig));
  const at = (name) => median(runs.map((r) => r[name]));
  const rows = [
    ['HTML received', 'html'],
    ['the program fetched (its module, or its .wasm)', 'program'],
    ['page script running (it takes the canvas)', 'script'],
    ['wasm compiled (where it streams in)', 'compiled'],
    ['wasm instantiated', 'instantiated'],
    ['first frame on the canvas (the program running)', 'firstFrame'],
    ['title screen complete', 'title'],
    ['sample issues fetched (.data)', 'data'],
  ];
  report.push(`First frame by phase on a phone (390x844 CSS px at 3x, touch) with the CPU throttled ${Throttle}x ` +
              `(${loads} loads, each in a new context; medians, ms from the start of navigation):`, '',
              '| Phase ended | at | after the step before |', '|---|---:|---:|');
  let before = 0;
  for (const [label, name] of rows) {
    const value = at(name) ?? NaN;
    if (!Number.isFinite(value)) continue;  // a step this build does not take
    report.push(`| ${label} | ${value.toFixed(1)} ms | ${(value - before).toFixed(1)} ms |`);
    if (Number.isFinite(value)) before = Math.max(before, value);
  }
  report.push('');
  return { title: at('title') };
}

module.exports = { measurePhases, loadPhases };
