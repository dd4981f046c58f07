// The web edition for those who listen to it, or who would rather it kept still, in headless
// Chromium: the polite live region after each key of the road, the whole screen kept for
// review, blinking held steady under reduced motion and by the Blink control, the controls'
// accessibility tree and their focus rings.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it, before, after } = require('node:test');
const { startRig, newPage, openPage, waitForText, settle, quiet, eventually, pause, attribute, textOf, pixels } =
  require('./page_rig.js');

const MenuTitle = ' Quillmere Magazine Selection ';
const shots = path.resolve(__dirname, '../../build/screenshots/web-focus');

const narration = (page) => page.evaluate(() => ({
  text: document.getElementById('narration').textContent,
  count: window.watched.narrations,
}));
// Presses `key` and returns what the live region holds once the program is idle again.
async function tell(page, key) {
  await settle(page);
  const before = (await narration(page)).count;
  await page.keyboard.press(key);
  await settle(page);
  const after = await narration(page);
  return after.count > before ? after.text : '';
}
const decoration = /[\u2500-\u259F]/u;
// The accessibility tree as lines of role "name", [pressed] where it is, its children indented.
function ariaLines(node, depth = 0) {
  const line = `${'  '.repeat(depth)}${node.role}${node.name ? ` "${node.name}"` : ''}${node.pressed === true ? ' [pressed]' : ''}`;
  return [line, ...(node.children || []).flatMap((child) => ariaLines(child, depth + 1))];
}

describe('the web edition for screen readers, in chromium', () => {
  let rig;
  before(async () => { rig = await startRig('chromium'); });
  after(async () => { await rig.close(); });

  it('tells each key of the road in the polite live region, and nothing else', async () => {
    const page = await openPage(rig);
    await settle(page);
    const region = await page.$eval('#narration', (e) => ({ live: e.getAttribute('aria-live'), atomic: e.getAttribute('aria-atomic') }));
    assert.equal(region.live, 'polite');
    assert.equal(await page.$eval('#screen-text', (e) => e.getAttribute('aria-live')), null, 'the review text is not live');
    const told = [(await narration(page)).text];
    assert.match(told[0], /^Quillmere {2}# 12\n/);
    assert.match(told[0], /Press any key when ready$/);

    told.push(await tell(page, ' '));
    // The menu's two columns one after the other.
    assert.match(told[1], /^Quillmere Magazine Selection\n<A> #1 {2}- Premier Issue\n<B> #2 {2}- Summer Reading\n/);
    told.push(await tell(page, 'k'));
    assert.match(told[2], /\nImportant Quillmere Info, 1 of 22\n/);
    assert.equal(await tell(page, 'ArrowUp'), 'first', 'the beep on the first article, in words');
    const titles = ['Distribution Directory', 'Editorial', "What's News"];
    for (let i = 0; i < 3; i++) {
      told.push(await tell(page, 'ArrowDown'));
      assert.equal(told.at(-1), `${titles[i]}, ${i + 2} of 22`);
    }
    told.push(await tell(page, 'Enter'));
    assert.match(told.at(-1), /^What's News\n/);
    assert.match(told.at(-1), /Esc-Return to menu {2}Begin$/);
    told.push(await tell(page, 'PageDown'));
    const page2 = told.at(-1).split('\n');
    assert.equal(page2.length, 24, told.at(-1));  // the 23 lines that came on, and the indicator
    assert.equal(page2.at(-1), 'More');
    const downs = [await tell(page, 'ArrowDown'), await tell(page, 'ArrowDown')];
    assert.deepEqual(downs, ['blank', 'What We Liked'], 'one line each: a blank one, then a heading');
    told.push(...downs);
    // The where-am-I key: the issue, the article and its position, the lines in sight.
    const where = await tell(page, 'Equal');
    assert.equal(where, "Quillmere #11 - Magazines\nWhat's News, 4 of 22\nLines 26 to 49 of 144, 34%");
    console.log(`# = in the pager: ${JSON.stringify(where)}`);
    told.push(where);
    told.push(await tell(page, 'Escape'));
    assert.match(told.at(-1), /\nWhat's News, 4 of 22\n/);
    told.push(await tell(page, 'Escape'));
    assert.match(told.at(-1), /^Quillmere Magazine Selection\n/);

    for (const text of told) {
      assert.doesNotMatch(text, decoration, 'no box, block or shade character: ' + text);
    }
    console.log(`# live region after 3 Downs: ${JSON.stringify(told[5])}`);
    console.log(`# after a Down in the pager: ${downs.map((d) => d.length).join(' and ')} characters`);
    console.log(`# characters U+2500-U+259F in ${told.length} tellings: ${told.join('').match(/[\u2500-\u259F]/gu)?.length ?? 0}`);
    assert.ok(downs.every((d) => d.length < 200));
    // The whole screen stays there for review, as the screen shows it.
    assert.match(await textOf(page, '#screen-text'), /Quillmere Magazine Selection/);
    await page.browserContext().close();
  });

  it('holds blinking steady under reduced motion, and the Blink control turns it on and off', async () => {
    // The title screen's picture has a blinking cursor: count the frames it paints in 3 s.
    const framesIn3s = async (page) => {
      const start = await page.evaluate(() => window.watched.frames);
      await pause(3000);
      return (await page.evaluate(() => window.watched.frames)) - start;
    };
    const page = await newPage(rig);
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await page.goto(rig.origin + '/');
    await waitForText(page, 'Press any key when ready');
    await settle(page);
    await quiet(page);  // the title's frames drawn
    assert.equal(await attribute(page, '#blink', 'aria-pressed'), 'false');
    const steady = await framesIn3s(page);
    console.log(`# blink changes in 3 s under reduced motion: ${steady}`);
    assert.equal(steady, 0);

    await page.click('#blink');
    assert.equal(await attribute(page, '#blink', 'aria-pressed'), 'true');
    const blinking = await framesIn3s(page);
    console.log(`# blink changes in 3 s with the Blink control on: ${blinking}`);
    assert.ok(blinking >= 5, `blinking again: ${blinking} changes in 3 s`);
    await page.click('#blink');
    await quiet(page);  // the steady frame the change draws
    assert.equal(await framesIn3s(page), 0, 'turned off again');

    // Without the system's wish it blinks from the start.
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'no-preference' }]);
    // The change reaches the page at its next rendering step.
    await page.waitForFunction(() => document.getElementById('blink').getAttribute('aria-pressed') === 'true');
    await page.browserContext().close();
  });

  it('has controls a screen reader names, each with a visible focus, and none invisible', async () => {
    const page = await openPage(rig);
    await settle(page);
    const tree = ariaLines(await page.accessibility.snapshot()).join('\n');
    console.log('# accessibility snapshot of the page:\n' + tree.split('\n').map((l) => '#   ' + l).join('\n'));
    for (const expected of ['button "Open issue files"', 'button "Mute"', 'button "Blink" [pressed]',
                            'region "The whole screen, as text"']) {
      assert.ok(tree.includes(expected), `${expected} in:\n${tree}`);
    }
    // Nothing that takes focus is invisible: every element in the Tab order has a box
    // larger than a pixel and is not transparent.
    const focusable = await page.evaluate(() => [...document.querySelectorAll('a, button, input, select, textarea, [tabindex]')]
      .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length)
      .map((e) => {
        const r = e.getBoundingClientRect();
        return { id: e.id || e.textContent.trim(), width: r.width, height: r.height, opacity: Number(getComputedStyle(e).opacity) };
      }));
    for (const f of focusable) {
      assert.ok(f.width > 1 && f.height > 1 && f.opacity > 0.5, 'an invisible control in the Tab order: ' + JSON.stringify(f));
    }
    // Tab goes from the screen to each control in turn; each shows its ring, and the
    // program is not given the Tab.
    fs.mkdirSync(shots, { recursive: true });
    const reached = [];
    await page.focus('#screen');
    for (let i = 0; i < 7; i++) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => document.activeElement.id);
      if (!id || reached.includes(id)) break;
      reached.push(id);
      const box = await (await page.$('#' + id)).boundingBox();
      const clip = { x: Math.max(0, box.x - 8), y: Math.max(0, box.y - 8), width: box.width + 16, height: box.height + 16 };
      // The ring: pixels of the amber outline around the control, against the page's black;
      // looked for again for a while, as the screen's below.
      const enough = 2 * (box.width + box.height);
      const { png, ring } = await eventually(async () => {
        const png = await page.screenshot({ clip });
        const image = pixels(png);
        let ring = 0;
        for (let y = 0; y < image.height; y++) {
          for (let x = 0; x < image.width; x++) {
            const rgb = parseInt(image.at(x, y), 16);
            if ((rgb >> 16) > 0xE0 && ((rgb >> 8) & 0xFF) > 0xB0 && (rgb & 0xFF) < 0x60) ring++;
          }
        }
        return { png, ring };
      }, (look) => look.ring > enough);
      fs.writeFileSync(path.join(shots, `focus-${id}.png`), png);
      assert.ok(ring > enough, `${id} shows a focus ring (${ring} ring pixels)`);
    }
    assert.deepEqual(reached.slice(0, 4), ['open-button', 'reading', 'mute', 'blink']);
    // The screen itself, where the keys go, shows its ring too: looked for again for a while,
    // since a busy machine may paint the focus a frame or two after it moved.
    await page.focus('#screen');
    const { corner, edge } = await eventually(async () => {
      const screen = await (await page.$('#screen')).boundingBox();
      const corner = await page.screenshot({ clip: { x: Math.max(0, screen.x - 6), y: Math.max(0, screen.y - 6), width: 120, height: 60 } });
      return { corner, edge: pixels(corner).at(2, 30) };
    }, (look) => look.edge === 'FFCC33');
    fs.writeFileSync(path.join(shots, 'focus-screen.png'), corner);
    assert.equal(edge, 'FFCC33', 'the screen\'s ring beside its edge');
    assert.ok((await textOf(page, '#screen-text')).includes('Press any key when ready'),
              'Tab reached no key of the program');
    await page.screenshot({ path: path.join(shots, 'page.png') });
    await page.browserContext().close();
  });
});
