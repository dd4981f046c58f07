// Takes the README's picture of the web edition: the page in headless Chromium at the
// article menu of issue 11 with the bar on article 4, written to docs/screenshots/web.png.
'use strict';
const path = require('path');
const { startRig, openPage, waitForText, settle } = require('./page_rig.js');

async function main() {
  const out = process.argv[2] || path.resolve(__dirname, '../../docs/screenshots/web.png');
  const rig = await startRig();
  try {
    const page = await openPage(rig, '', { width: 1000, height: 560 });
    await page.keyboard.press('Space');
    await waitForText(page, ' Quillmere Magazine Selection ');
    await page.keyboard.press('k');
    await waitForText(page, ' Article Selection: 1 of 22 ');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    await waitForText(page, ' Article Selection: 4 of 22 ');
    await settle(page);
    await page.screenshot({ path: out });
    console.log(`wrote ${out}`);
  } finally {
    await rig.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
