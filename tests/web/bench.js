// The browser build's figures, printed: load to first frame, passes a second
// and the browser's processor time on the title, the site's size raw and
// compressed, and the delay from a click sent through the DevTools protocol
// to the canvas showing the swing.
//
//   node tests/web/bench.js BUILD_DIR   (SOLMETO_SITE: the site's folder)
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const web = require('./browser.js');

const kLoads = 5;             // loads timed to their first frame
const kRateWatchMs = 10000;   // the title watched for its passes and processor time
const kClicks = 20;           // clicks timed to the screen
const kSwingBox = {left: 430, top: 120, right: 640, bottom: 300};  // where the raised sword shows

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

async function TitleRate(browser, origin) {
  const {context, page} = await web.OpenPage(browser);
  await page.goto(origin + '/');
  await web.WaitForPasses(page, 60);
  const pid = browser.process().pid;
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
  console.log('web bench: title ' + ((passes1 - passes0) / seconds).toFixed(1) + ' passes a second over ' +
              seconds.toFixed(1) + ' s (the page\'s animation frames: ' +
              ((frames1 - frames0) / seconds).toFixed(1) + ' a second); the whole browser ' +
              (100 * (cpu1 - cpu0) / seconds).toFixed(0) + ' % of a core');
  await context.close();
}

// Each frame the canvas is given is noted with the time and whether the
// swing's box differs from the resting sword's.
async function ClickToScreen(browser, origin) {
  const {context, page} = await web.OpenPage(browser);
  await page.goto(origin + '/');
  await web.WaitForPasses(page, 10);
  await web.PointAtPicture(page, 100, 340);
  await web.WaitForPasses(page, 10, await web.PassCount(page));
  await page.mouse.down();
  await page.mouse.up();
  await web.WaitForPasses(page, 30, await web.PassCount(page));
  await page.evaluate(function (box) {
    const context2d = document.getElementById('canvas').getContext('2d');
    const put = context2d.putImageData.bind(context2d);
    window.benchFrames = [];
    let rest = null;
    context2d.putImageData = function (image, x, y) {
      put(image, x, y);
      let sum = 0;
      for (let row = box.top; row < box.bottom; row += 2) {
        for (let column = box.left; column < box.right; column += 2) {
          const at = (row * image.width + column) * 4;
          sum = (sum * 31 + image.data[at] + image.data[at + 1] * 7 + image.data[at + 2] * 13) >>> 0;
        }
      }
      if (rest === null) {
        rest = sum;
      }
      window.benchFrames.push({at: performance.timeOrigin + performance.now(), swing: sum !== rest});
    };
  }, kSwingBox);
  await web.WaitForPasses(page, 5, await web.PassCount(page));
  const delays = [];
  const { performance } = require('perf_hooks');
  for (let i = 0; i < kClicks; ++i) {
    await page.evaluate(function () { window.benchFrames = []; });
    const sent = performance.timeOrigin + performance.now();
    await page.mouse.down();
    try {
      await page.waitForFunction(function () {
        return window.benchFrames.some(function (f) { return f.swing; });
      }, {timeout: 2000, polling: 'raf'});
      const shown = await page.evaluate(function () {
        return window.benchFrames.find(function (f) { return f.swing; }).at;
      });
      delays.push(shown - sent);
    } catch (e) {
      // no swing shown (the banner of a cut decoy, say): not counted
    }
    await web.WaitForPasses(page, 6, await web.PassCount(page));
    await page.mouse.up();
    await web.WaitForPasses(page, 12, await web.PassCount(page));
  }
  console.log('web bench: click to screen (DevTools press to the canvas showing the swing), ' +
              delays.length + ' clicks: median ' + Median(delays).toFixed(1) + ' ms, p90 ' +
              Percentile(delays, 90).toFixed(1) + ' ms, max ' + Math.max(...delays).toFixed(1) + ' ms');
  await context.close();
}

async function Main() {
  const build = process.argv[2];
  const siteFolder = process.env.SOLMETO_SITE || path.join(build, 'site');
  await Sizes(siteFolder, path.join(build, 'solmeto-web.zip'));
  const site = await web.ServeSite(siteFolder);
  const browser = await web.StartBrowser();
  try {
    await LoadTimes(browser, site.origin);
    await TitleRate(browser, site.origin);
    await ClickToScreen(browser, site.origin);
  } finally {
    await browser.close();
    site.server.close();
  }
}

Main().catch(function (error) {
  console.error('web bench: ' + error.stack);
  process.exit(1);
});
