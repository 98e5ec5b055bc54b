// The README's pictures of the page on a phone, upright and sideways, in
// Japanese, at ratio 2 (Chromium's emulation):
//   node tests/web/screenshots.js SITE_DIR OUT_DIR
// writes OUT_DIR/phone-upright.png and OUT_DIR/phone-sideways.png.
'use strict';

const path = require('path');
const web = require('./browser.js');

async function Main() {
  const [siteFolder, out] = process.argv.slice(2);
  const site = await web.ServeSite(siteFolder);
  const browsers = web.StartBrowsers();
  try {
    for (const [name, viewport] of [['phone-upright', web.kPhoneUpright], ['phone-sideways', web.kPhoneSideways]]) {
      const {context, page} = await web.OpenPage(browsers, {viewport: {...viewport, deviceScaleFactor: 2},
                                                            language: 'ja-JP'});
      await page.goto(site.origin + '/');
      await web.WaitForPasses(page, 30);
      await page.screenshot({path: path.join(out, name + '.png')});
      await context.close();
    }
  } finally {
    await browsers.Close();
    site.server.close();
  }
}

Main().catch(function (error) {
  console.error('screenshots: ' + error.stack);
  process.exit(1);
});
