// Takes the README's pictures of the web edition, at the article menu of issue 11 with the
// bar on article 4: docs/screenshots/web.png (a desktop window, headless Chromium) and
// web-phone.png, web-phone-sideways.png (a phone at 390x844 CSS px, 3 device pixels each,
// upright and turned, with its key bar). An argument names another folder for them.
'use strict';
const path = require('path');
const { startRig, openPage, waitForText, settle } = require('./page_rig.js');

const Phone = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const Pictures = [
  { file: 'web.png', screen: { width: 1000, height: 560 } },
  { file: 'web-phone.png', screen: { width: 390, height: 844, ...Phone } },
  { file: 'web-phone-sideways.png', screen: { width: 844, height: 390, ...Phone } },
];

async function main() {
  const dir = process.argv[2] || path.resolve(__dirname, '../../docs/screenshots');
  const rig = await startRig();
  try {
    for (const { file, screen } of Pictures) {
      const page = await openPage(rig, '', screen);
      await page.keyboard.press(' ');
      await waitForText(page, ' Quillmere Magazine Selection ');
      await page.keyboard.press('k');
      await waitForText(page, ' Article Selection: 1 of 22 ');
      for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
      await waitForText(page, ' Article Selection: 4 of 22 ');
      await settle(page);
      await page.screenshot({ path: path.join(dir, file) });
      console.log(`wrote ${path.join(dir, file)}`);
      await page.browserContext().close();
    }
  } finally {
    await rig.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
