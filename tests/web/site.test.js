// The site end to end in headless Chromium (over the DevTools protocol) or
// Firefox ESR (over WebDriver BiDi): the title as the desktop draws it, the
// pointer, a click into play and the swing, a whole game, the hold on blur,
// one copy at a time, Escape, the site below the server's root, dense and
// fractional screens, a missing data file; and phones held either way (the
// picture filling them, taps on the rows, a slid finger, the swing on the
// next frame, turning, the end and full-screen buttons), in the player's
// language. Each test opens its own browser context (its own Web Locks)
// and page; the server and the browsers are shared, and when a browser
// cannot start every test that needs it fails with that reason.
//
//   node --test tests/web/site.test.js   (SOLMETO_SITE: the site's folder;
//                                         SOLMETO_BROWSER: chromium or firefox)
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {describe, it, before, after} = require('node:test');
const web = require('./browser.js');
const {ReadPng} = require('./png.js');

const kSite = process.env.SOLMETO_SITE || path.join(__dirname, '../../build-web/site');
const kDesktopTitle = process.env.SOLMETO_DESKTOP_TITLE ||
                      path.join(__dirname, '../../docs/title.png');
const kWhite = 0xffffff;
const kHighlight = 0x808080;  // the chosen difficulty's band
const kRowPointY = [340, 380, 420];  // a point inside each difficulty's band
const kRowBands = [[321, 359], [361, 399], [401, 439]];
const kRowColumnEnd = 300;    // rows are chosen left of this column
// Passes a blurred page is watched for: a running game makes 60 in a second.
const kHoldWatchMs = 1000;

let browsers = null;  // started as the pages ask for them
let site = null;

// How far the browser's linear filter may take a colour channel from the
// reference's exact weights: Chromium's weighs coarser than SDL's, 23
// levels at most seen, where blocks of full contrast meet; and how many
// pixels must lie within a few levels of it (98.9 % within 3 seen).
const kFilterTolerance = 32;
const kCloseLevels = 4;
const kClosePercent = 97;

// The picture as the page shows it at width x height device pixels: copied
// nearest-neighbour to the next whole multiple above, then filtered
// linearly down (each pixel the mean of the four nearest its centre,
// weighted by distance); 0xRRGGBB numbers, row by row.
function SharpReference(picture, width, height) {
  const multiple = Math.floor(width / 640) + 1;
  const wideWidth = 640 * multiple;
  const wideHeight = 480 * multiple;
  function Wide(x, y) {
    x = Math.min(Math.max(x, 0), wideWidth - 1);
    y = Math.min(Math.max(y, 0), wideHeight - 1);
    return picture.rgb[Math.floor(y / multiple) * 640 + Math.floor(x / multiple)];
  }
  const reference = new Array(width * height);
  for (let y = 0; y < height; ++y) {
    const sourceY = (y + 0.5) * wideHeight / height - 0.5;
    const y0 = Math.floor(sourceY);
    const fy = sourceY - y0;
    for (let x = 0; x < width; ++x) {
      const sourceX = (x + 0.5) * wideWidth / width - 0.5;
      const x0 = Math.floor(sourceX);
      const fx = sourceX - x0;
      let mixed = 0;
      for (const shift of [16, 8, 0]) {
        function Channel(cx, cy) { return (Wide(cx, cy) >> shift) & 0xff; }
        const value = (Channel(x0, y0) * (1 - fx) + Channel(x0 + 1, y0) * fx) * (1 - fy) +
                      (Channel(x0, y0 + 1) * (1 - fx) + Channel(x0 + 1, y0 + 1) * fx) * fy;
        mixed |= Math.round(value) << shift;
      }
      reference[y * width + x] = mixed;
    }
  }
  return reference;
}

// The canvas as the screen shows it, in device pixels: the browser puts a
// canvas whose box starts between device pixels on a whole one, rounding
// its own way, so each whole place next to the box is cut from the whole
// screen, and `Mismatch` (a shot to a count of pixels off) picks the one
// that matches best.
async function ShotOfCanvas(page, ratio, Mismatch) {
  const box = await web.CanvasBox(page);
  const screen = ReadPng(await page.screenshot({type: 'png'}));
  const width = Math.round(box.width * ratio);
  const height = Math.round(box.height * ratio);
  let best = null;
  for (const left of new Set([Math.floor(box.x * ratio), Math.ceil(box.x * ratio)])) {
    for (const top of new Set([Math.floor(box.y * ratio), Math.ceil(box.y * ratio)])) {
      if (left + width > screen.width || top + height > screen.height) {
        continue;
      }
      const rgb = new Array(width * height);
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          rgb[y * width + x] = screen.rgb[(top + y) * screen.width + left + x];
        }
      }
      const shot = {width, height, rgb};
      const mismatch = Mismatch(shot);
      if (best === null || mismatch < best.mismatch) {
        best = {shot, mismatch};
      }
    }
  }
  return best;
}

// Pixels of a colour inside a box of the picture.
function CountIn(picture, colour, left, top, right, bottom) {
  let count = 0;
  for (let y = top; y < bottom; ++y) {
    for (let x = left; x < right; ++x) {
      count += picture.rgb[y * picture.width + x] === colour;
    }
  }
  return count;
}

// The title's heading (ソルメト, white, at 10,180) and the results' heading
// (結果発表, white, at 30,50) mark the screens; play shows neither.
function IsTitle(picture) {
  return CountIn(picture, kWhite, 10, 190, 500, 260) > 300;
}
function IsResults(picture) {
  return CountIn(picture, kWhite, 30, 55, 350, 125) > 300;
}

function HighlightedRows(picture) {
  const rows = [];
  kRowBands.forEach(function ([top, bottom], row) {
    if (CountIn(picture, kHighlight, 0, top, kRowColumnEnd, bottom + 1) > 1000) {
      rows.push(row + 1);
    }
  });
  return rows;
}

// The cherry tree's blossoms fill the picture's top-left corner; the tree
// is hidden while the difficulty is 易しい.
function ShowsTree(picture) {
  let pink = 0;
  for (let y = 0; y < 150; ++y) {
    for (let x = 0; x < 200; ++x) {
      const v = picture.rgb[y * picture.width + x];
      pink += (v >> 16) > 200 && ((v >> 8) & 0xff) > 120 && (v & 0xff) > 150;
    }
  }
  return pink > 5000;
}

// The picture's rows as a finger reaches them: a tap (touch start and end
// sent at once) at a pixel of the picture.
async function TapPicture(page, x, y) {
  const place = await web.PlaceOfPicture(page, x, y);
  await page.touchscreen.tap(place.x, place.y);
}

// Points at a row of the title, waits for it to light, and clicks into play.
async function ClickIntoPlay(page, row) {
  await web.PointAtPicture(page, 100, kRowPointY[row - 1]);
  await WaitForPicture(page, function (p) { return HighlightedRows(p).join() === String(row); },
                       'row ' + row + ' chosen');
  await page.mouse.down();
  await page.mouse.up();
  await WaitForPicture(page, function (p) { return !IsTitle(p); }, 'play');
}

// Three presses early in play, each while the sword rests (petals come a
// second at the soonest after play begins, so the field is clear): the
// frames from each press reaching the page to its swing showing, 1 for
// the next frame, null for none.
async function FramesToSwings(page, Press, Release) {
  const seen = [];
  for (let i = 0; i < 3; ++i) {
    await web.WatchSwing(page);
    await web.WaitForPasses(page, 2, await web.PassCount(page));
    await Press();
    const swing = await web.WaitForSwing(page);
    seen.push(swing && swing.framesAfterPress);
    await Release();
    await web.WaitForPasses(page, 6, await web.PassCount(page));
  }
  return seen;
}

// Another build of the site, made as the build makes it from the same game
// and a page that differs by a line of its style, in a folder of its own
// (removed when the run ends); the folder.
function MakeOtherBuild(marker) {
  const source = path.join(__dirname, '../..');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'solmeto-other-build-'));
  const copy = path.join(work, 'source');
  for (const part of ['web', 'packaging/icons']) {
    fs.cpSync(path.join(source, part), path.join(copy, part), {recursive: true});
  }
  for (const file of ['LICENSE', 'packaging/changelog']) {
    fs.copyFileSync(path.join(source, file), path.join(copy, file));
  }
  fs.appendFileSync(path.join(copy, 'web/page.css'), '/* ' + marker + ' */\n');
  const game = path.join(path.dirname(path.resolve(kSite)), 'web');
  childProcess.execFileSync('bash', [path.join(copy, 'web/make_site.sh'), copy, path.join(work, 'build'), game,
                                     path.join(game, 'face')], {stdio: 'inherit'});
  return {site: path.join(work, 'build/site'), Remove: function () { fs.rmSync(work, {recursive: true, force: true}); }};
}

// Waits until the page is in the hands of the site's service worker and one
// build's files are all kept; that build's cache name.
async function WaitForKeptBuild(page, other = null) {
  const handle = await page.waitForFunction(async function (other) {
    if (!navigator.serviceWorker.controller) {
      return false;
    }
    const names = (await caches.keys()).filter(function (name) { return name.startsWith('solmeto-'); });
    if (names.length !== 1 || names[0] === other) {
      return false;
    }
    const kept = await (await caches.open(names[0])).keys();
    return kept.length === 10 && names[0];
  }, {timeout: 60000, polling: 200}, other);
  return handle.jsonValue();
}

// Opens the site and waits for its first frames.
async function OpenGame(where = '/', options = {}) {
  const opened = await web.OpenPage(browsers, options);
  await opened.page.goto(site.origin + where);
  await web.WaitForPasses(opened.page, 3);
  return opened;
}

// Waits until the game has drawn `passes` more passes, then reads the canvas.
async function ReadAfterPasses(page, passes = 3) {
  await web.WaitForPasses(page, passes, await web.PassCount(page));
  return web.ReadCanvas(page);
}

// Reads the canvas every few passes until `wanted` holds of it.
async function WaitForPicture(page, wanted, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const picture = await ReadAfterPasses(page, 2);
    if (wanted(picture)) {
      return picture;
    }
    if (Date.now() > end) {
      throw new Error('timed out waiting for ' + what);
    }
  }
}

async function StatusText(page) {
  return page.$eval('#status', function (e) { return e.hidden ? '' : e.textContent; });
}

async function WaitForStatus(page, pattern, timeoutMs = 15000) {
  await page.waitForFunction(function (source) {
    const status = document.getElementById('status');
    return !status.hidden && new RegExp(source).test(status.textContent);
  }, {timeout: timeoutMs}, pattern.source);
  return StatusText(page);
}

describe('the site in headless ' + (web.kFirefox ? 'Firefox' : 'Chromium'), function () {
  before(async function () {
    site = await web.ServeSite(kSite);
    browsers = web.StartBrowsers();
  });
  after(async function () {
    if (browsers) {
      await browsers.Close();
    }
    if (site) {
      site.server.close();
    }
  });

  it('shows the title screen pixel for pixel as the desktop build does', async function () {
    const {context, page} = await OpenGame();
    // The desktop's picture was taken with the pointer on 普通.
    await web.PointAtPicture(page, 100, kRowPointY[1]);
    const picture = await WaitForPicture(page, function (p) {
      return HighlightedRows(p).length === 1;
    }, 'the highlight');
    const desktop = ReadPng(fs.readFileSync(kDesktopTitle));
    assert.strictEqual(picture.width, desktop.width);
    assert.strictEqual(picture.height, desktop.height);
    assert.strictEqual(web.CountDifferences(picture.rgb, desktop.rgb), 0,
                       'pixels that differ from ' + kDesktopTitle);
    await context.close();
  });

  it('loads only from its own site and keeps to its Content-Security-Policy', async function () {
    const {context, page} = await web.OpenPage(browsers);
    const requests = [];
    page.on('request', function (request) { requests.push(request.url()); });
    await page.goto(site.origin + '/');
    await web.WaitForPasses(page, 30);
    assert.deepStrictEqual(requests.filter(function (url) { return !url.startsWith(site.origin + '/'); }), []);
    const refused = page.consoleLines.filter(function (line) {
      return /Content Security Policy|Failed to load|404/.test(line);
    });
    assert.deepStrictEqual(refused, []);
    await context.close();
  });

  it('highlights the row under the pointer, on the canvas and off it', async function () {
    // A window wider than the picture's shape, with room left of the canvas.
    const {context, page} = await OpenGame('/', {viewport: {width: 1400, height: 700, deviceScaleFactor: 1}});
    for (const row of [1, 2, 3, 1]) {
      await web.PointAtPicture(page, 100, kRowPointY[row - 1]);
      const picture = await WaitForPicture(page, function (p) {
        return HighlightedRows(p).join() === String(row);
      }, 'row ' + row + ' alone highlighted');
      assert.ok(IsTitle(picture));
    }
    // Off the canvas the pointer is read from the page, as the desktop reads
    // it beyond the window: level with 普通 to the canvas's left, the row
    // follows; above the canvas, no row is chosen.
    const box = await web.CanvasBox(page);
    await page.mouse.move(box.x - 20, box.y + kRowPointY[1] * box.height / 480);
    await WaitForPicture(page, function (p) { return HighlightedRows(p).join() === '2'; },
                         '普通 highlighted with the pointer left of the canvas');
    // A window taller than the picture's shape, with room above it.
    await page.setViewport({width: 800, height: 1000, deviceScaleFactor: 1});
    await web.WaitForPasses(page, 3, await web.PassCount(page));
    const tall = await web.CanvasBox(page);
    assert.ok(tall.y >= 40, 'no room above the canvas at ' + tall.y);
    await page.mouse.move(tall.x + 100, tall.y - 20);
    await WaitForPicture(page, function (p) { return HighlightedRows(p).length === 0; },
                         'no row highlighted with the pointer above the canvas');
    await context.close();
  });

  it('starts play on a click on 易しい and shows the swing while the button is held', async function () {
    const {context, page} = await OpenGame();
    await web.PointAtPicture(page, 100, kRowPointY[0]);
    await WaitForPicture(page, function (p) { return HighlightedRows(p).join() === '1'; }, '易しい chosen');
    await page.mouse.down();
    await page.mouse.up();
    const atRest = await WaitForPicture(page, function (p) { return !IsTitle(p); }, 'play');
    await page.mouse.down();
    const swinging = await ReadAfterPasses(page, 3);
    await page.mouse.up();
    // The swordsman's box: the sword's swinging frame replaces its resting one.
    let changed = 0;
    for (let y = 120; y < 480; ++y) {
      for (let x = 84; x < 640; ++x) {
        changed += atRest.rgb[y * 640 + x] !== swinging.rgb[y * 640 + x];
      }
    }
    assert.ok(changed > 2000, changed + ' pixels of the swordsman changed');
    await context.close();
  });

  it('plays a whole game through the results and back to the title', async function () {
    const {context, page} = await OpenGame();
    // At 難しい the petals fall fastest, so the game is soonest over.
    await ClickIntoPlay(page, 3);
    // Every petal falls uncut; after the fifth the results show.
    await WaitForPicture(page, IsResults, 'the results', 240000);
    // Four stages a second apart; a click once all show returns to the title.
    await web.WaitForPasses(page, 4 * 60 + 10, await web.PassCount(page));
    await page.mouse.down();
    await page.mouse.up();
    await WaitForPicture(page, IsTitle, 'the title again');
    await context.close();
  });

  // The page loses the focus, or is hidden (another tab in front, the window
  // minimised); headless Chromium does neither by itself, so the page's own
  // events are sent, with document.hidden saying what a hidden page says.
  for (const change of [
    {what: 'blurred', hold: "window.dispatchEvent(new FocusEvent('blur'))",
     resume: "window.dispatchEvent(new FocusEvent('focus'))"},
    {what: 'hidden', hold: 'SetHidden(true)', resume: 'SetHidden(false)'},
  ]) {
    it('holds while the page is ' + change.what + ' and goes on where it stood', async function () {
      const {context, page} = await OpenGame();
      await page.evaluate(function () {
        window.SetHidden = function (hidden) {
          Object.defineProperty(document, 'hidden', {configurable: true, get: function () { return hidden; }});
          Object.defineProperty(document, 'visibilityState', {
            configurable: true, get: function () { return hidden ? 'hidden' : 'visible'; }});
          document.dispatchEvent(new Event('visibilitychange'));
        };
      });
      await web.WaitForPasses(page, 30, await web.PassCount(page));
      await page.evaluate(change.hold);
      // The pass under way when the page changed may still finish: the watch
      // starts one animation frame later.
      await page.evaluate(function () { return new Promise(function (r) { requestAnimationFrame(r); }); });
      const held = await web.PassCount(page);
      const heldPicture = await web.ReadCanvas(page);
      await new Promise(function (resolve) { setTimeout(resolve, kHoldWatchMs); });
      const after = await web.PassCount(page);
      assert.strictEqual(after - held, 0, 'passes while ' + change.what + ' for ' + kHoldWatchMs + ' ms');
      assert.strictEqual(web.CountDifferences((await web.ReadCanvas(page)).rgb, heldPicture.rgb), 0,
                         'pixels that changed while held');
      await page.evaluate(change.resume);
      await web.WaitForPasses(page, 30, after, 5000);
      assert.ok(IsTitle(await web.ReadCanvas(page)), 'the title again after the hold');
      await context.close();
    });
  }

  it('refuses a second tab in one line while the first runs', async function () {
    const first = await OpenGame();
    const second = await first.context.newPage();
    await second.goto(site.origin + '/');
    const text = await WaitForStatus(second, /already running in another tab/);
    assert.strictEqual(text, 'The game is already running in another tab.');
    assert.strictEqual(await web.PassCount(second), 0);
    // The first copy, held while the second tab was in front, goes on once
    // it is in front again.
    await first.page.bringToFront();
    await web.WaitForPasses(first.page, 10, await web.PassCount(first.page), 5000);
    // Once the first tab closes, the second starts when loaded again.
    await first.page.close();
    await second.reload();
    await web.WaitForPasses(second, 3);
    await first.context.close();
  });

  it('ends on Escape, says so, and plays again from the button', async function () {
    const {context, page} = await OpenGame();
    await page.keyboard.press('Escape');
    const text = await WaitForStatus(page, /ended/);
    assert.strictEqual(text, 'The game has ended.');
    assert.strictEqual(await page.$eval('#canvas', function (e) { return e.getClientRects().length; }), 0,
                       'the canvas still shows');
    await page.click('#again');
    await page.waitForFunction(function () { return window.Module && Module.passCount > 3; });
    await context.close();
  });

  it('runs from a path below the server\'s root', async function () {
    const {context, page} = await OpenGame('/games/solmeto/');
    await WaitForPicture(page, IsTitle, 'the title');
    await context.close();
  });

  // Windows whose room is a whole multiple of the picture across.
  for (const screen of [
    {width: 640, height: 1000, deviceScaleFactor: 2, multiple: 2},  // 1280 x 960 device pixels
    {width: 1280, height: 1300, deviceScaleFactor: 1, multiple: 2},
    {width: 640, height: 900, deviceScaleFactor: 1, multiple: 1},
  ]) {
    it('shows the whole picture sharp, ' + screen.multiple + ' device pixels a pixel, at ' +
       screen.width + ' x ' + screen.height + ' and ratio ' + screen.deviceScaleFactor, async function () {
      const {context, page} = await OpenGame('/', {viewport: screen});
      const picture = await WaitForPicture(page, IsTitle, 'the title');
      const box = await web.CanvasBox(page);
      const ratio = screen.deviceScaleFactor;
      assert.strictEqual(box.width * ratio, 640 * screen.multiple);
      assert.strictEqual(box.height * ratio, 480 * screen.multiple);
      const {shot, mismatch} = await ShotOfCanvas(page, ratio, function (shot) {
        let differ = 0;
        for (let y = 0; y < shot.height; ++y) {
          for (let x = 0; x < shot.width; ++x) {
            const source = picture.rgb[Math.floor(y / screen.multiple) * 640 + Math.floor(x / screen.multiple)];
            differ += shot.rgb[y * shot.width + x] !== source;
          }
        }
        return differ;
      });
      assert.strictEqual(shot.width, 640 * screen.multiple);
      assert.strictEqual(mismatch, 0, 'screen pixels that are not their picture pixel');
      // The pointer is read in the picture's pixels however the canvas is scaled.
      await web.PointAtPicture(page, 100, kRowPointY[1]);
      await WaitForPicture(page, function (p) { return HighlightedRows(p).join() === '2'; },
                           '普通 highlighted under the pointer');
      await context.close();
    });
  }

  // A window between multiples: the picture as large as the room holds,
  // drawn by the desktop's rule (the picture at the next whole multiple,
  // filtered down), within the filter's rounding; and the canvas following
  // the window as it is made smaller.
  it('shows the picture large and sharp between whole multiples, at 1280 x 800 and ratio 1', async function () {
    const {context, page} = await OpenGame('/', {viewport: {width: 1280, height: 800, deviceScaleFactor: 1}});
    const picture = await WaitForPicture(page, IsTitle, 'the title');
    const box = await web.CanvasBox(page);
    assert.ok(box.width >= 960 && box.height >= 720, 'the canvas is ' + box.width + ' x ' + box.height);
    assert.strictEqual(await page.$eval('#canvas', function (c) { return c.width; }), 1280);
    const shot = ReadPng(await page.screenshot({clip: box, type: 'png'}));
    const reference = SharpReference(picture, shot.width, shot.height);
    let largest = 0;
    let beyond = 0;
    let close = 0;
    for (let i = 0; i < shot.rgb.length; ++i) {
      let worst = 0;
      for (const shift of [16, 8, 0]) {
        worst = Math.max(worst, Math.abs(((shot.rgb[i] >> shift) & 0xff) - ((reference[i] >> shift) & 0xff)));
      }
      largest = Math.max(largest, worst);
      beyond += worst > kFilterTolerance;
      close += worst < kCloseLevels;
    }
    const closePercent = 100 * close / shot.rgb.length;
    console.log('# the page at 1280 x 800: the canvas ' + shot.width + ' x ' + shot.height +
                ', the largest difference from the reference ' + largest + ', ' + closePercent.toFixed(1) +
                ' % of pixels within ' + (kCloseLevels - 1));
    assert.strictEqual(beyond, 0, 'screen pixels off the reference; the largest difference is ' + largest);
    assert.ok(closePercent >= kClosePercent, closePercent.toFixed(1) + ' % of pixels within ' + (kCloseLevels - 1));
    await web.PointAtPicture(page, 100, kRowPointY[0]);
    await WaitForPicture(page, function (p) { return HighlightedRows(p).join() === '1'; },
                         '易しい highlighted under the pointer');
    // The window made smaller: the canvas follows, down to the picture's own size.
    await page.setViewport({width: 640, height: 900, deviceScaleFactor: 1});
    await page.waitForFunction(function () { return document.getElementById('canvas').width === 640; },
                               {timeout: 10000});
    const smaller = await web.CanvasBox(page);
    assert.strictEqual(smaller.width, 640);
    await web.PointAtPicture(page, 100, kRowPointY[2]);
    await WaitForPicture(page, function (p) { return HighlightedRows(p).join() === '3'; },
                         '難しい highlighted under the pointer after the resize');
    await context.close();
  });

  it('fits the picture to a window too small for it, in the picture\'s shape', async function () {
    const {context, page} = await OpenGame('/', {viewport: {width: 500, height: 600, deviceScaleFactor: 1}});
    const box = await web.CanvasBox(page);
    assert.strictEqual(box.width, 500);
    assert.strictEqual(box.height, 375);
    await context.close();
  });

  it('says that the game could not load when its data is missing, and hangs nothing', async function () {
    const {context, page} = await web.OpenPage(browsers);
    await page.goto(site.origin + '/without-data/');
    const text = await WaitForStatus(page, /could not load/);
    assert.match(text, /^The game could not load \(solmeto\.data: 404/);
    assert.strictEqual(await web.PassCount(page), 0);
    assert.strictEqual(await page.$eval('#again', function (e) { return e.hidden; }), false);
    await context.close();
  });
  it('shows a bar of the bytes loaded within a second on a slow network, then the game', async function () {
    const {context, page} = await web.OpenPage(browsers);
    const opened = Date.now();
    page.goto(site.origin + '/slow/').catch(function () {});
    await page.waitForFunction(function () {
      const bar = document.getElementById('loading-bar');
      return bar && bar.getClientRects().length > 0 && bar.value > 0;
    }, {timeout: 5000, polling: 50});
    await new Promise(function (resolve) { setTimeout(resolve, Math.max(0, opened + 1000 - Date.now())); });
    const atOneSecond = await page.evaluate(function () {
      const bar = document.getElementById('loading-bar');
      return {shown: bar.getClientRects().length > 0, value: bar.value, max: bar.max,
              text: document.getElementById('loading-text').textContent};
    });
    assert.ok(atOneSecond.shown && atOneSecond.value > 0 && atOneSecond.value < atOneSecond.max,
              'the bar at one second: ' + JSON.stringify(atOneSecond));
    assert.match(atOneSecond.text, /^Loading… \d+\.\d \/ \d+\.\d MB$/);
    await web.WaitForPasses(page, 3, 0, 120000);
    assert.strictEqual(await page.$eval('#loading', function (e) { return e.getClientRects().length; }), 0,
                       'the bar still shows once the game runs');
    await context.close();
  });

  // One byte of a file turned over: the page says which and runs nothing.
  for (const damaged of [{where: '/damaged-data/', file: 'solmeto.data'},
                         {where: '/damaged-code/', file: 'solmeto.wasm'}]) {
    it('says that the download was damaged when ' + damaged.file + ' is', async function () {
      const {context, page} = await web.OpenPage(browsers);
      await page.goto(site.origin + damaged.where);
      const text = await WaitForStatus(page, /damaged/);
      assert.strictEqual(text, 'The download was damaged (' + damaged.file + '); reload the page.');
      assert.strictEqual(await web.PassCount(page), 0);
      assert.strictEqual(await page.$eval('#again', function (e) { return e.textContent; }), 'Reload');
      await context.close();
    });
  }

  // Served plainly over a network (a phone on the same Wi-Fi), a page has
  // no hashing: the page is given none here, and the game must still run.
  it('runs unchecked, saying so, where the page cannot hash', async function () {
    const {context, page} = await web.OpenPage(browsers);
    await page.evaluateOnNewDocument(function () {
      Object.defineProperty(window.crypto, 'subtle', {value: undefined});
    });
    await page.goto(site.origin + '/');
    await WaitForPicture(page, IsTitle, 'the title');
    const warned = page.consoleLines.filter(function (line) { return /is not checked/.test(line); });
    assert.strictEqual(warned.length, 2, page.consoleLines.join('\n'));
    await context.close();
  });

  it('says that the site must be served when opened from a file', async function () {
    const {context, page} = await web.OpenPage(browsers);
    await page.goto('file://' + path.resolve(kSite, 'index.html'));
    assert.match(await WaitForStatus(page, /./), /cannot run from a file: serve the site/);
    await context.close();
  });

  // Only Chromium says whether a page may be installed; its private
  // contexts never may, so the page opens in the browser's own.
  it('may be installed to a home screen from its manifest', {skip: web.kFirefox && 'Firefox installs no sites'},
     async function () {
       const browser = await browsers.For();
       const {page} = await web.OpenPage(browsers, {context: browser.defaultBrowserContext()});
       await page.goto(site.origin + '/');
       await web.WaitForPasses(page, 3);
       const session = await page.createCDPSession();
       const manifest = await session.send('Page.getAppManifest');
       assert.deepStrictEqual(manifest.errors, []);
       const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
       assert.deepStrictEqual(installabilityErrors, []);
       await page.close();
     });

  it('plays offline after one visit, from the site kept by its service worker', async function () {
    const {context, page} = await OpenGame('/games/solmeto/');
    await WaitForKeptBuild(page);
    site.SetOffline(true);
    try {
      await page.reload();
      await WaitForPicture(page, IsTitle, 'the title offline');
      assert.deepStrictEqual(page.consoleLines.filter(function (line) { return /solmeto: /.test(line); }), []);
    } finally {
      site.SetOffline(false);
    }
    await context.close();
  });

  it('replaces the kept site whole with a new build', async function () {
    const other = MakeOtherBuild('the other build');
    try {
      const {context, page} = await OpenGame('/builds/');
      const first = await WaitForKeptBuild(page);
      site.SetRoot('/builds/', other.site);
      // The reload is the first build's, from its cache; the browser finds
      // the new worker meanwhile, which keeps the new build and drops the old.
      await page.reload();
      const second = await WaitForKeptBuild(page, first);
      assert.notStrictEqual(second, first);
      await page.reload();
      await WaitForPicture(page, IsTitle, 'the title from the new build');
      const style = await page.evaluate(async function () { return (await fetch('page.css')).text(); });
      assert.match(style, /the other build/);
      assert.deepStrictEqual(page.consoleLines.filter(function (line) { return /solmeto: /.test(line); }), []);
      await context.close();
    } finally {
      site.SetRoot('/builds/', kSite);
      other.Remove();
    }
  });

  // Phones, as Chromium emulates them (a small screen in CSS pixels at
  // ratio 3, touch for the pointer), held upright and sideways.
  for (const phone of [{what: 'upright', viewport: web.kPhoneUpright},
                       {what: 'sideways', viewport: web.kPhoneSideways}]) {
    it('fills a phone held ' + phone.what + ' with the picture at a whole multiple', async function () {
      const {context, page} = await OpenGame('/', {viewport: phone.viewport});
      const canvas = await page.$eval('#canvas', function (c) { return [c.width, c.height]; });
      const multiple = canvas[0] / 640;
      assert.ok(Number.isInteger(multiple) && canvas[1] === 480 * multiple, 'the canvas holds ' + canvas);
      const picture = await WaitForPicture(page, IsTitle, 'the title');
      assert.strictEqual(picture.width, 640);
      const box = await web.CanvasBox(page);
      const {width, height} = phone.viewport;
      // The side that limits the picture's shape is filled to 90 % at least.
      const limitedByWidth = width * 480 < height * 640;
      const filled = limitedByWidth ? box.width / width : box.height / height;
      assert.ok(filled >= 0.9, 'the box ' + box.width + ' x ' + box.height + ' fills ' + filled.toFixed(3));
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width + 0.5 && box.y + box.height <= height + 0.5,
                'the box lies off the screen: ' + JSON.stringify(box));
      const turnShown = await page.$eval('#turn', function (e) { return e.getClientRects().length > 0; });
      assert.strictEqual(turnShown, phone.what === 'upright', 'the line suggesting to turn the phone');
      await context.close();
    });

    // Levels 2 and 3 look alike in play: the tree tells 易しい from the
    // others, and the slid finger below shows each row read where it lies.
    for (const row of [1, 2, 3]) {
      it('starts row ' + row + '\'s level on the first tap, on ten fresh pages, held ' + phone.what, async function () {
        const started = [];
        for (let i = 0; i < 10; ++i) {
          const {context, page} = await OpenGame('/', {viewport: phone.viewport});
          await TapPicture(page, 100, kRowPointY[row - 1]);
          const picture = await WaitForPicture(page, function (p) { return !IsTitle(p); }, 'play', 5000)
                            .catch(function () { return null; });
          started.push(picture === null ? 'title' : ShowsTree(picture) === (row !== 1) ? 'right' : 'wrong');
          await context.close();
        }
        assert.deepStrictEqual(started, new Array(10).fill('right'));
      });
    }

    it('lights the rows under a finger held and slid over them, held ' + phone.what, async function () {
      const {context, page} = await OpenGame('/', {viewport: phone.viewport});
      // Down above the rows, where nothing is chosen: the held press starts nothing.
      const start = await web.PlaceOfPicture(page, 100, 280);
      await page.touchscreen.touchStart(start.x, start.y);
      for (const row of [1, 2, 3, 2]) {
        const place = await web.PlaceOfPicture(page, 100, kRowPointY[row - 1]);
        await page.touchscreen.touchMove(place.x, place.y);
        const picture = await WaitForPicture(page, function (p) { return HighlightedRows(p).join() === String(row); },
                                             'row ' + row + ' lit under the finger');
        assert.ok(IsTitle(picture));
      }
      const away = await web.PlaceOfPicture(page, 500, kRowPointY[1]);
      await page.touchscreen.touchMove(away.x, away.y);
      await WaitForPicture(page, function (p) { return HighlightedRows(p).length === 0; }, 'no row lit');
      await page.touchscreen.touchEnd();
      await context.close();
    });

    it('shows the swing on the frame after the touch, held ' + phone.what, async function () {
      const {context, page} = await OpenGame('/', {viewport: phone.viewport});
      await TapPicture(page, 100, kRowPointY[2]);
      await WaitForPicture(page, function (p) { return !IsTitle(p); }, 'play');
      await web.WaitForPasses(page, 10, await web.PassCount(page));
      const place = await web.PlaceOfPicture(page, 320, 240);
      const seen = await FramesToSwings(page, function () { return page.touchscreen.touchStart(place.x, place.y); },
                                        function () { return page.touchscreen.touchEnd(); });
      assert.deepStrictEqual(seen, [1, 1, 1], 'frames from each touch to its swing');
      await context.close();
    });
  }

  it('shows the swing on the frame after a click', async function () {
    const {context, page} = await OpenGame();
    await ClickIntoPlay(page, 3);
    await web.WaitForPasses(page, 10, await web.PassCount(page));
    const seen = await FramesToSwings(page, function () { return page.mouse.down(); },
                                      function () { return page.mouse.up(); });
    assert.deepStrictEqual(seen, [1, 1, 1], 'frames from each click to its swing');
    await context.close();
  });

  it('re-fits the picture when the phone is turned, and takes taps where it now lies', async function () {
    const {context, page} = await OpenGame('/', {viewport: web.kPhoneUpright});
    for (const [viewport, fill] of [[web.kPhoneSideways, function (box) { return box.height / 390; }],
                                    [web.kPhoneUpright, function (box) { return box.width / 390; }],
                                    [web.kPhoneSideways, function (box) { return box.height / 390; }]]) {
      await page.setViewport(viewport);
      await page.waitForFunction(function (sideways) {
        const box = document.getElementById('canvas').getBoundingClientRect();
        return sideways ? box.height >= 351 : box.width >= 351;
      }, {timeout: 10000}, viewport === web.kPhoneSideways);
      await web.WaitForPasses(page, 3, await web.PassCount(page));
      assert.ok(fill(await web.CanvasBox(page)) >= 0.9);
      const canvas = await page.$eval('#canvas', function (c) { return [c.width, c.height]; });
      assert.strictEqual(canvas[0] * 3, canvas[1] * 4);
      assert.ok(IsTitle(await web.ReadCanvas(page)));
    }
    await TapPicture(page, 100, kRowPointY[0]);
    const picture = await WaitForPicture(page, function (p) { return !IsTitle(p); }, 'play after turning');
    assert.ok(!ShowsTree(picture), '易しい began');
    await context.close();
  });

  // The page speaks the player's language, for the input they have, and
  // gives a way to end the game where there is no keyboard.
  for (const look of [
    {language: 'ja-JP', viewport: web.kPhoneUpright, lang: 'ja', help: /タップ/, ended: 'ゲームを終了しました。'},
    {language: 'en-GB', viewport: web.kPhoneSideways, lang: 'en', help: /^Tap /, ended: 'The game has ended.'},
    {language: 'ja', viewport: web.kDesktop, lang: 'ja', help: /クリック.*Esc/, ended: 'ゲームを終了しました。'},
    {language: 'de-DE', viewport: web.kDesktop, lang: 'en', help: /click.*Escape/, ended: 'The game has ended.'},
  ]) {
    const touch = look.viewport.hasTouch === true;
    it('speaks ' + look.lang + ' to a ' + look.language + (touch ? ' phone' : ' desktop') + ' and ends from ' +
       (touch ? 'its end button' : 'Escape'), async function () {
      const {context, page} = await OpenGame('/', {viewport: look.viewport, language: look.language});
      const page1 = await page.evaluate(function () {
        function Shown(id) { return document.getElementById(id).getClientRects().length > 0; }
        return {lang: document.documentElement.lang, help: document.getElementById('help').textContent,
                name: document.getElementById('canvas').getAttribute('aria-label'), end: Shown('end'),
                fullscreen: Shown('fullscreen')};
      });
      assert.strictEqual(page1.lang, look.lang);
      assert.match(page1.help, look.help);
      assert.match(page1.name, /ソルメト/);
      assert.strictEqual(page1.end, touch, 'the end button shown');
      assert.strictEqual(page1.fullscreen, true, 'the full-screen button shown');
      if (touch) {
        await page.tap('#end');
      } else {
        await page.keyboard.press('Escape');
      }
      assert.strictEqual(await WaitForStatus(page, /./), look.ended);
      await context.close();
    });
  }

  it('goes full screen from its button and back, the picture re-fitted each way', async function () {
    const {context, page} = await OpenGame('/', {viewport: web.kPhoneSideways});
    await page.tap('#fullscreen');
    await page.waitForFunction(function () { return document.fullscreenElement === document.documentElement; },
                               {timeout: 5000});
    assert.strictEqual(await page.$eval('#fullscreen', function (b) { return b.textContent; }), 'Leave full screen');
    await web.WaitForPasses(page, 3, await web.PassCount(page));
    assert.ok((await web.CanvasBox(page)).height >= 351);
    await page.tap('#fullscreen');
    await page.waitForFunction(function () { return document.fullscreenElement === null; }, {timeout: 5000});
    assert.strictEqual(await page.$eval('#fullscreen', function (b) { return b.textContent; }), 'Full screen');
    await context.close();
  });
});
