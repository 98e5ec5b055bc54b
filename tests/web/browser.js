// What the browser tests and the bench share: Debian's Chromium started
// headless through puppeteer-core, the site served from 127.0.0.1, and the
// readings of the game's page (its passes, its canvas).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {Serve} = require('./server.js');

const kPictureWidth = 640;
const kPictureHeight = 480;

// CHROMIUM names the browser; else the first of Debian's on PATH.
function FindChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const dir of (process.env.PATH || '').split(':').concat(['/usr/lib/chromium'])) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) {
        return file;
      }
    }
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

// A headless browser of its own, with a fresh profile that is removed when
// it closes. Without the background services' flags its connections would
// go out to the network, which this machine refuses.
async function StartBrowser(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'solmeto-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--mute-audio',
                '--autoplay-policy=no-user-gesture-required', ...extraArgs];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({
    executablePath: FindChromium(),
    headless: true,
    userDataDir: profile,
    args: args,
    protocolTimeout: 60000,
  });
  browser.on('disconnected', function () {
    // Chromium's last helpers may still be writing into it as it goes.
    fs.rm(profile, {recursive: true, force: true, maxRetries: 5, retryDelay: 200}, function () {});
  });
  return browser;
}

// The site at '/', the same site below the root at '/games/solmeto/', and
// the site without its data at '/without-data/'.
async function ServeSite(site) {
  const root = path.resolve(site);
  return Serve([
    {prefix: '/games/solmeto/', root: root},
    {prefix: '/without-data/', root: root, hide: ['solmeto.data', 'solmeto.data.gz']},
    {prefix: '/', root: root},
  ]);
}

// A page of its own browser context (its own Web Locks), console kept.
async function OpenPage(browser, options = {}) {
  const context = options.context || await browser.createBrowserContext();
  const page = await context.newPage();
  page.consoleLines = [];
  page.on('console', function (message) { page.consoleLines.push(message.text()); });
  page.on('pageerror', function (error) { page.consoleLines.push('page error: ' + error.message); });
  await page.setViewport(options.viewport || {width: 1000, height: 700, deviceScaleFactor: 1});
  return {context, page};
}

function PassCount(page) {
  return page.evaluate(function () { return window.Module && Module.passCount || 0; });
}

// Waits until the game has made `count` more passes than `from`.
async function WaitForPasses(page, count, from = 0, timeout = 30000) {
  await page.waitForFunction(function (target) {
    return window.Module && (Module.passCount || 0) >= target;
  }, {timeout: timeout, polling: 'raf'}, from + count);
}

// The picture on the canvas as 0xRRGGBB numbers, row by row: the canvas
// holds it at a whole multiple, and each pixel is read from its block.
async function ReadCanvas(page) {
  const encoded = await page.evaluate(function () {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return {width: canvas.width, height: canvas.height, bytes: btoa(text)};
  });
  const bytes = Buffer.from(encoded.bytes, 'base64');
  const multiple = Math.max(1, Math.floor(encoded.width / kPictureWidth));
  const width = Math.floor(encoded.width / multiple);
  const height = Math.floor(encoded.height / multiple);
  const rgb = new Array(width * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * multiple * encoded.width + x * multiple) * 4;
      rgb[y * width + x] = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    }
  }
  return {width, height, rgb, multiple};
}

// The canvas's box on the page, CSS pixels.
function CanvasBox(page) {
  return page.$eval('#canvas', function (canvas) {
    const box = canvas.getBoundingClientRect();
    return {x: box.left, y: box.top, width: box.width, height: box.height};
  });
}

// Moves the pointer to a pixel of the picture, through the canvas's box.
async function PointAtPicture(page, x, y) {
  const box = await CanvasBox(page);
  await page.mouse.move(box.x + (x + 0.5) * box.width / kPictureWidth,
                        box.y + (y + 0.5) * box.height / kPictureHeight);
}

function CountDifferences(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; ++i) {
    count += a[i] !== b[i];
  }
  return count;
}

module.exports = {
  kPictureWidth, kPictureHeight, StartBrowser, ServeSite, OpenPage, PassCount, WaitForPasses,
  ReadCanvas, CanvasBox, PointAtPicture, CountDifferences,
};
