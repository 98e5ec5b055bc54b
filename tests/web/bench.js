// The browser build's figures, printed: load to first frame (and over a
// slow network, with the bytes that crossed), passes a second
// and the browser's processor time on the title (a desktop window, a phone
// either way up), the site's size raw and compressed, and the delay from a
// click, and from a touch on a phone, sent through the DevTools protocol to
// the canvas showing the swing.
//
//   node tests/web/bench.js BUILD_DIR   (SOLMETO_SITE: the site's folder)
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const web = require('./browser.js');

const kLoads = 5;             // loads timed to their first frame
const kSlowLoads = 3;         // the same over a slow network
const kRateWatchMs = 10000;   // the title watched for its passes and processor time
const kClicks = 20;           // clicks timed to the screen

function Median(values) {
  const sorted = [...values].sort(function (a, b) { return a - b; });
  return sorted[Math.floor((sorted.length - 1) / 2)];
}
function Percentile(values, p) {
  const sorted = [...values].sort(function (a, b) { return a - b; });
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * p / 100) - 1)];
}

// Processor time of a process and all its descendants, seconds.
function TreeCpuSeconds(rootPid) {
  const ticks = Number(childProcess.execSync('getconf CLK_TCK').toString());
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch (e) {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p) || 0) {
      if (p === rootPid) {
        total += time;
        break;
      }
    }
  }
  return total / ticks;
}

function Kb(bytes) {
  return (bytes / 1024).toFixed(0) + ' KB';
}

async function Sizes(site, zipFile) {
  let raw = 0;
  let sent = 0;
  for (const name of ['index.html', 'page.css', 'page.js', 'solmeto.js', 'solmeto.wasm', 'solmeto.data']) {
    const size = fs.statSync(path.join(site, name)).size;
    const gz = fs.statSync(path.join(site, name + '.gz')).size;
    raw += size;
    sent += gz;
    console.log('web bench: ' + name + ' ' + Kb(size) + ', gzip ' + Kb(gz));
  }
  console.log('web bench: site ' + Kb(raw) + ' raw, ' + Kb(sent) + ' gzip; zip ' +
              Kb(fs.statSync(zipFile).size));
}

async function LoadTimes(browser, origin) {
  const times = [];
  for (let i = 0; i < kLoads; ++i) {
    const {context, page} = await web.OpenPage(browser);
    await page.goto(origin + '/');
    await page.waitForFunction(function () { return window.Module && Module.firstFrameMs > 0; },
                               {timeout: 30000});
    times.push(await page.evaluate(function () { return Module.firstFrameMs; }));
    await context.close();
  }
  console.log('web bench: load to first frame ' + times.map(function (t) { return t.toFixed(0); }).join(', ') +
              ' ms (median ' + Median(times).toFixed(0) + ' ms)');
}

// Loads over a slow phone network (Chromium's: one link of 1.6 Mbit/s for
// every response, 150 ms of latency) from a server that sends the gzip
// copies, timed to the first frame, with the bytes that crossed.
async function SlowLoadTimes(browser, origin) {
  const times = [];
  const barShown = [];  // from the page's HTML in to its first paint (the bar) and to the bar counting
  let wire = 0;
  for (let i = 0; i < kSlowLoads; ++i) {
    const {context, page} = await web.OpenPage(browser);
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', {
      offline: false, latency: web.kSlowNetwork.latencyMs, downloadThroughput: web.kSlowNetwork.bytesPerSecond,
      uploadThroughput: web.kSlowNetwork.bytesPerSecond});
    await page.goto(origin + '/');
    await page.waitForFunction(function () { return window.Module && Module.firstFrameMs > 0; },
                               {timeout: 120000});
    times.push(await page.evaluate(function () { return Module.firstFrameMs; }));
    barShown.push(await page.evaluate(function () {
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      const arrived = performance.getEntriesByType('navigation')[0].responseEnd;
      return [paint ? paint.startTime - arrived : NaN, Module.loadingShownMs - arrived];
    }));
    wire = await page.evaluate(function () {
      const entries = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));
      return entries.reduce(function (sum, entry) { return sum + entry.transferSize; }, 0);
    });
    await context.close();
  }
  console.log('web bench: load to first frame at 1.6 Mbit/s with 150 ms latency, gzip copies sent: ' +
              times.map(function (t) { return (t / 1000).toFixed(2); }).join(', ') + ' s (median ' +
              (Median(times) / 1000).toFixed(2) + ' s); ' + Kb(wire) + ' on the wire; the page and its loading bar ' +
              'first painted ' + Median(barShown.map(function (b) { return b[0]; })).toFixed(0) + ' ms after ' +
              'its HTML arrived, counting from ' + Median(barShown.map(function (b) { return b[1]; })).toFixed(0) +
              ' ms (medians)');
}

async function TitleRate(browser, origin, what, viewport) {
  const {context, page} = await web.OpenPage(browser, {viewport: viewport});
  await page.goto(origin + '/');
  await web.WaitForPasses(page, 60);
  const pid = (await browser.For()).process().pid;
  // The page's own animation frames, counted beside the game's passes: the
  // rate the browser offers.
  await page.evaluate(function () {
    window.benchFrameCount = 0;
    const count = function () {
      window.benchFrameCount += 1;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const read = function () {
    return page.evaluate(function () { return [Module.passCount, performance.now(), window.benchFrameCount]; });
  };
  const cpu0 = TreeCpuSeconds(pid);
  const [passes0, ms0, frames0] = await read();
  await new Promise(function (resolve) { setTimeout(resolve, kRateWatchMs); });
  const [passes1, ms1, frames1] = await read();
  const cpu1 = TreeCpuSeconds(pid);
  const seconds = (ms1 - ms0) / 1000;
  const canvas = await page.$eval('#canvas', function (c) { return c.width + ' x ' + c.height; });
  console.log('web bench: title on ' + what + ' (canvas ' + canvas + '), ' +
              ((passes1 - passes0) / seconds).toFixed(1) + ' passes a second over ' +
              seconds.toFixed(1) + ' s (the page\'s animation frames: ' +
              ((frames1 - frames0) / seconds).toFixed(1) + ' a second); the whole browser ' +
              (100 * (cpu1 - cpu0) / seconds).toFixed(0) + ' % of a core');
  await context.close();
}

// From a press sent through the DevTools protocol (a mouse button on the
// desktop, a finger on a phone held sideways) to the canvas showing the
// swing, in milliseconds and in frames the game handed the canvas.
function ViewportName(viewport) {
  return (viewport.hasTouch ? 'on a touch screen of ' : 'in a window of ') + viewport.width + ' x ' +
         viewport.height + ' at ratio ' + viewport.deviceScaleFactor;
}

async function PressToScreen(browser, origin, input, viewport) {
  const touch = input === 'touch';
  const {context, page} = await web.OpenPage(browser, {viewport: viewport});
  await page.goto(origin + '/');
  await web.WaitForPasses(page, 10);
  const row = await web.PlaceOfPicture(page, 100, 340);
  const middle = await web.PlaceOfPicture(page, 320, 240);
  const Press = touch ? function () { return page.touchscreen.touchStart(middle.x, middle.y); }
                      : function () { return page.mouse.down(); };
  const Release = touch ? function () { return page.touchscreen.touchEnd(); }
                        : function () { return page.mouse.up(); };
  if (touch) {
    await page.touchscreen.tap(row.x, row.y);
  } else {
    await page.mouse.move(row.x, row.y);
    await web.WaitForPasses(page, 10, await web.PassCount(page));
    await page.mouse.click(row.x, row.y);
  }
  await web.WaitForPasses(page, 30, await web.PassCount(page));
  const delays = [];
  const reached = [];  // from the press sent to its event in the page
  const frames = [];
  const {performance} = require('perf_hooks');
  for (let i = 0; i < kClicks; ++i) {
    await web.WatchSwing(page);
    await web.WaitForPasses(page, 2, await web.PassCount(page));
    const sent = performance.timeOrigin + performance.now();
    await Press();
    const swing = await web.WaitForSwing(page);
    // No swing shown (the banner of a cut decoy, say): not counted.
    if (swing !== null) {
      delays.push(swing.at - sent);
      reached.push(swing.pressReachedAt - sent);
      frames.push(swing.framesAfterPress);
    }
    await web.WaitForPasses(page, 6, await web.PassCount(page));
    await Release();
    await web.WaitForPasses(page, 12, await web.PassCount(page));
  }
  const canvas = await page.$eval('#canvas', function (c) { return c.width + ' x ' + c.height; });
  console.log('web bench: ' + (touch ? 'touch' : 'click') + ' to screen (a DevTools ' +
              (touch ? 'touch' : 'mouse press') + ' ' + ViewportName(viewport) + ', canvas ' + canvas +
              ', to the canvas showing the swing), ' + delays.length + ' presses: median ' +
              Median(delays).toFixed(1) + ' ms, p90 ' + Percentile(delays, 90).toFixed(1) + ' ms, max ' +
              Math.max(...delays).toFixed(1) + ' ms; the press reached the page after ' +
              Median(reached).toFixed(1) + ' ms (median); frames from there to the swing: median ' +
              Median(frames) + ', max ' + Math.max(...frames));
  await context.close();
}

async function Main() {
  const build = process.argv[2];
  const siteFolder = process.env.SOLMETO_SITE || path.join(build, 'site');
  await Sizes(siteFolder, path.join(build, 'solmeto-web.zip'));
  const site = await web.ServeSite(siteFolder);
  const browser = web.StartBrowsers();
  try {
    await LoadTimes(browser, site.origin);
    await SlowLoadTimes(browser, site.origin);
    await TitleRate(browser, site.origin, 'a desktop window of 1000 x 700', web.kDesktop);
    await TitleRate(browser, site.origin, 'a phone held sideways', web.kPhoneSideways);
    await TitleRate(browser, site.origin, 'a phone held upright', web.kPhoneUpright);
    await PressToScreen(browser, site.origin, 'mouse', web.kDesktop);
    await PressToScreen(browser, site.origin, 'touch', web.kPhoneSideways);
    await PressToScreen(browser, site.origin, 'touch', web.kPhoneUpright);
    await PressToScreen(browser, site.origin, 'mouse', web.kPhoneUpright);
    await PressToScreen(browser, site.origin, 'touch', {...web.kDesktop, hasTouch: true});
  } finally {
    await browser.Close();
    site.server.close();
  }
}

Main().catch(function (error) {
  console.error('web bench: ' + error.stack);
  process.exit(1);
});
