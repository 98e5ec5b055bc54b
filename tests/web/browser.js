// What the browser tests and the bench share: Debian's Chromium or Firefox
// ESR started headless through puppeteer-core (Chromium over the DevTools
// protocol, Firefox over WebDriver BiDi), the site served from 127.0.0.1,
// and the readings of the game's page (its passes, its canvas).
//
// SOLMETO_BROWSER names the browser: chromium (the default) or firefox.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {Serve} = require('./server.js');

const kPictureWidth = 640;
const kPictureHeight = 480;
const kBrowser = process.env.SOLMETO_BROWSER || 'chromium';
const kFirefox = kBrowser === 'firefox';

// CHROMIUM or FIREFOX names the program; else the first of Debian's on PATH.
function FindBrowser() {
  const named = kFirefox ? process.env.FIREFOX : process.env.CHROMIUM;
  if (named) {
    return named;
  }
  const names = kFirefox ? ['firefox-esr', 'firefox'] : ['chromium', 'chromium-browser'];
  for (const dir of (process.env.PATH || '').split(':').concat(['/usr/lib/chromium', '/usr/lib/firefox-esr'])) {
    for (const name of names) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) {
        return file;
      }
    }
  }
  throw new Error('no ' + names[0] + ' on PATH; set ' + (kFirefox ? 'FIREFOX' : 'CHROMIUM'));
}

// A headless browser of its own, with a fresh profile that is removed when
// it closes. Without the background services' flags Chromium's connections
// would go out to the network, which this machine refuses; puppeteer's own
// preferences keep Firefox's in. Firefox takes the page's language and a
// touch screen (touch events, a coarse pointer that cannot hover) from its
// preferences, for the whole browser.
async function StartBrowser(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'solmeto-' + kBrowser + '-'));
  let launch;
  if (kFirefox) {
    const prefs = {
      'intl.accept_languages': options.language || 'en-US',
      'media.autoplay.default': 0,
      'media.autoplay.blocking_policy': 0,
      'media.volume_scale': '0.0',
    };
    if (options.touch) {
      prefs['dom.w3c_touch_events.enabled'] = 1;
      prefs['ui.primaryPointerCapabilities'] = 1;  // coarse, no hover
      prefs['ui.allPointerCapabilities'] = 1;
    }
    launch = {browser: 'firefox', extraPrefsFirefox: prefs, args: options.args || []};
  } else {
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--mute-audio',
                  '--autoplay-policy=no-user-gesture-required', ...(options.args || [])];
    if (process.getuid && process.getuid() === 0) {
      args.push('--no-sandbox');
    }
    launch = {args: args};
  }
  const browser = await puppeteer.launch({
    executablePath: FindBrowser(),
    headless: true,
    userDataDir: profile,
    protocolTimeout: 60000,
    ...launch,
  });
  browser.on('disconnected', function () {
    // The browser's last helpers may still be writing into it as it goes.
    fs.rm(profile, {recursive: true, force: true, maxRetries: 5, retryDelay: 200}, function () {});
  });
  return browser;
}

// The browsers a run opens pages in: Chromium emulates a language and a
// touch screen page by page, so one browser serves every page; Firefox
// takes them for the whole browser, so each language and pointer has its
// own, started when first asked for.
function StartBrowsers() {
  const started = new Map();
  return {
    For: function (options = {}) {
      const key = kFirefox ? (options.language || 'en-US') + (options.touch ? ' touch' : '') : 'one';
      if (!started.has(key)) {
        started.set(key, StartBrowser(kFirefox ? options : {}));
      }
      return started.get(key);
    },
    Close: async function () {
      for (const browser of started.values()) {
        await (await browser.catch(function () { return null; }))?.close();
      }
      started.clear();
    },
  };
}

// A slow phone network: 1.6 Mbit/s, 150 ms before each response.
const kSlowNetwork = {latencyMs: 150, bytesPerSecond: 200000};

// The site at '/', the same site below the root at '/games/solmeto/' and
// at '/builds/' (whose folder a test may change for another build), the
// site without its data at '/without-data/', with its data or its code
// damaged at '/damaged-data/' and '/damaged-code/', and over a slow
// network at '/slow/'.
async function ServeSite(site) {
  const root = path.resolve(site);
  return Serve([
    {prefix: '/games/solmeto/', root: root},
    {prefix: '/builds/', root: root},
    {prefix: '/without-data/', root: root, hide: ['solmeto.data', 'solmeto.data.gz']},
    {prefix: '/damaged-data/', root: root, damage: ['solmeto.data']},
    {prefix: '/damaged-code/', root: root, damage: ['solmeto.wasm']},
    {prefix: '/slow/', root: root, ...kSlowNetwork},
    {prefix: '/', root: root},
  ]);
}

// A desktop window, and phones as the browser emulates them:
// their screens in CSS pixels, touch for the pointer.
const kDesktop = {width: 1000, height: 700, deviceScaleFactor: 1};
const kPhoneUpright = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const kPhoneSideways = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
                        isLandscape: true};

// A page of its own browser context (its own Web Locks), console kept, in
// the language asked (navigator.language; English unless told), whatever
// the machine's own, with touch for the pointer where the viewport has it.
async function OpenPage(browsers, options = {}) {
  const viewport = options.viewport || kDesktop;
  let context = options.context;
  if (!context) {
    const browser = await browsers.For({language: options.language, touch: viewport.hasTouch === true});
    context = await browser.createBrowserContext();
  }
  const page = await context.newPage();
  page.consoleLines = [];
  page.on('console', function (message) { page.consoleLines.push(message.text()); });
  page.on('pageerror', function (error) { page.consoleLines.push('page error: ' + error.message); });
  if (!kFirefox) {
    page.languageSession = await page.createCDPSession();
    await page.languageSession.send('Emulation.setUserAgentOverride', {
      userAgent: await context.browser().userAgent(), acceptLanguage: options.language || 'en-US'});
  }
  await page.setViewport(viewport);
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
// holds it at a whole multiple, and each pixel is read from its block's
// top-left corner, in the page, so that only the picture's own pixels cross.
async function ReadCanvas(page) {
  const encoded = await page.evaluate(function (pictureWidth) {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const multiple = Math.max(1, Math.floor(canvas.width / pictureWidth));
    const width = Math.floor(canvas.width / multiple);
    const height = Math.floor(canvas.height / multiple);
    const rgb = new Uint8Array(width * height * 3);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const from = (y * multiple * canvas.width + x * multiple) * 4;
        const to = (y * width + x) * 3;
        rgb[to] = data[from];
        rgb[to + 1] = data[from + 1];
        rgb[to + 2] = data[from + 2];
      }
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return {width, height, multiple, bytes: btoa(text)};
  }, kPictureWidth);
  const bytes = Buffer.from(encoded.bytes, 'base64');
  const rgb = new Array(encoded.width * encoded.height);
  for (let i = 0; i < rgb.length; ++i) {
    rgb[i] = (bytes[i * 3] << 16) | (bytes[i * 3 + 1] << 8) | bytes[i * 3 + 2];
  }
  return {width: encoded.width, height: encoded.height, rgb, multiple: encoded.multiple};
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

// Where a pixel of the picture lies on the page, CSS pixels: its centre.
async function PlaceOfPicture(page, x, y) {
  const box = await CanvasBox(page);
  return {x: box.x + (x + 0.5) * box.width / kPictureWidth,
          y: box.y + (y + 0.5) * box.height / kPictureHeight};
}

// Notes every frame the game hands the canvas, with its time and whether
// the raised sword shows (the swing's box differs from the resting sword's
// of the first frame noted), and the frame count when the latest press
// (mouse or finger) reached the page: the next frame noted is the first
// the game could draw it in. Start it while the sword rests.
const kSwingBox = {left: 430, top: 120, right: 640, bottom: 300};  // where the raised sword shows
async function WatchSwing(page) {
  await page.evaluate(function (box, pictureWidth) {
    const context2d = document.getElementById('canvas').getContext('2d');
    if (!window.swingWatch) {
      const put = context2d.putImageData.bind(context2d);
      context2d.putImageData = function (image, x, y) {
        put(image, x, y);
        const watch = window.swingWatch;
        const multiple = Math.max(1, Math.floor(image.width / pictureWidth));
        let sum = 0;
        for (let row = box.top; row < box.bottom; row += 2) {
          for (let column = box.left; column < box.right; column += 2) {
            const at = (row * multiple * image.width + column * multiple) * 4;
            sum = (sum * 31 + image.data[at] + image.data[at + 1] * 7 + image.data[at + 2] * 13) >>> 0;
          }
        }
        if (watch.rest === null) {
          watch.rest = sum;
        }
        watch.frames.push({at: performance.timeOrigin + performance.now(), swing: sum !== watch.rest});
      };
      for (const type of ['mousedown', 'touchstart']) {
        window.addEventListener(type, function () {
          window.swingWatch.pressedAt = window.swingWatch.frames.length;
          window.swingWatch.pressReachedAt = performance.timeOrigin + performance.now();
        }, true);
      }
    }
    window.swingWatch = {rest: null, frames: [], pressedAt: -1, pressReachedAt: 0};
  }, kSwingBox, kPictureWidth);
}

// After a press under WatchSwing: the first frame that shows the swing,
// as {at, framesAfterPress, pressReachedAt} (times in ms since the epoch;
// framesAfterPress 1: the first frame after the press reached the page),
// or null when none does within the time.
async function WaitForSwing(page, timeoutMs = 2000) {
  try {
    await page.waitForFunction(function () {
      return window.swingWatch.frames.some(function (f) { return f.swing; });
    }, {timeout: timeoutMs, polling: 'raf'});
  } catch (e) {
    return null;
  }
  return page.evaluate(function () {
    const watch = window.swingWatch;
    const first = watch.frames.findIndex(function (f) { return f.swing; });
    return {at: watch.frames[first].at, framesAfterPress: first - watch.pressedAt + 1,
            pressReachedAt: watch.pressReachedAt};
  });
}

function CountDifferences(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; ++i) {
    count += a[i] !== b[i];
  }
  return count;
}

module.exports = {
  kPictureWidth, kPictureHeight, kBrowser, kFirefox, kDesktop, kPhoneUpright, kPhoneSideways, kSlowNetwork,
  StartBrowsers, ServeSite, OpenPage, PassCount, WaitForPasses,
  ReadCanvas, CanvasBox, PointAtPicture, PlaceOfPicture, WatchSwing, WaitForSwing, CountDifferences,
};
