// The page around the game: it sizes the canvas to the room the page has
// (a desktop window, a phone held either way, full screen), speaks the
// player's language for the input they have (a mouse and keys, or touch),
// offers full screen and, where there is no keyboard, a button that ends
// the game as Escape does; it loads the game's data, code and script at
// once with a bar of the bytes in, checks each against the digest it was
// built with, then starts the game, and says in one line why the game is
// not running when it is not (it ended, another tab runs it, a file was
// damaged, it could not load or start, the page was opened from a file).
'use strict';

(function () {
  const kPictureWidth = 640;  // the game's picture, pixels
  const kPictureHeight = 480;
  const kMostMultiple = 8;     // the canvas holds the picture at most this many times over
  const kSideWidthPx = 180;    // the panel's width beside the canvas, CSS pixels
  const kDataFile = 'solmeto.data';
  const kCodeFile = 'solmeto.wasm';
  const kGameScript = 'solmeto.js';

  // The page's texts in Japanese and in English; `touch` ones where a finger
  // is the pointer.
  const kTexts = {
    ja: {
      canvas: 'ソルメト：ゲーム画面',
      help: '難易度を指してクリックすると始まります。クリックで刀を振り、舞い落ちる花びらを斬りましょう。紅い紅葉は斬らないこと。Esc キーで終わります。',
      touchHelp: '難易度をタップすると始まります。タップで刀を振り、舞い落ちる花びらを斬りましょう。紅い紅葉は斬らないこと。',
      turn: '横向きにすると大きく遊べます。',
      fullscreen: '全画面',
      leaveFullscreen: '全画面を終える',
      end: '終了',
      ended: 'ゲームを終了しました。',
      playAgain: 'もう一度遊ぶ',
      otherTab: 'ゲームはほかのタブで動いています。',
      couldNotStart: 'ゲームを起動できませんでした。',
      couldNotLoad: function (why) { return 'ゲームを読み込めませんでした（' + why + '）。'; },
      damaged: function (file) { return 'ダウンロードが壊れていました（' + file + '）。ページを読み込み直してください。'; },
      mustBeServed: 'このページはファイルから直接開いても動きません。ウェブサーバーから配信して開いてください。',
      loading: function (done, whole) { return '読み込み中… ' + done + ' / ' + whole + ' MB'; },
      tryAgain: '再読み込み',
    },
    en: {
      canvas: 'ソルメト, the game',
      help: 'Point at a difficulty and click; click to swing the sword and cut the falling petals, never the crimson maple leaf. Escape ends the game.',
      touchHelp: 'Tap a difficulty to begin; tap to swing the sword and cut the falling petals, never the crimson maple leaf.',
      turn: 'Turn your phone sideways for a larger picture.',
      fullscreen: 'Full screen',
      leaveFullscreen: 'Leave full screen',
      end: 'End game',
      ended: 'The game has ended.',
      playAgain: 'Play again',
      otherTab: 'The game is already running in another tab.',
      couldNotStart: 'The game could not start.',
      couldNotLoad: function (why) { return 'The game could not load (' + why + ').'; },
      damaged: function (file) { return 'The download was damaged (' + file + '); reload the page.'; },
      mustBeServed: 'This page cannot run from a file: serve the site from a web server and open it there.',
      loading: function (done, whole) { return 'Loading… ' + done + ' / ' + whole + ' MB'; },
      tryAgain: 'Reload',
    },
  };
  const language = /^ja\b/i.test(navigator.language || '') ? 'ja' : 'en';
  const texts = kTexts[language];
  // A finger is the pointer and there is no hovering: a phone or a tablet,
  // where no keyboard can be counted on.
  const touchFirst = window.matchMedia('(hover: none) and (pointer: coarse)');

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('canvas');
  const panel = document.getElementById('panel');
  const turn = document.getElementById('turn');
  const help = document.getElementById('help');
  const fullscreen = document.getElementById('fullscreen');
  const end = document.getElementById('end');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  let stopped = false;  // the page has said why the game is not running

  // The canvas's size on the page in device pixels: the largest rectangle of
  // the picture's shape the room holds.
  function CanvasDevicePixels(roomWidth, roomHeight) {
    const widthFit = roomHeight * kPictureWidth;
    const heightFit = roomWidth * kPictureHeight;
    if (widthFit < heightFit) {
      return [Math.max(1, Math.floor(widthFit / kPictureHeight)), Math.max(1, roomHeight)];
    }
    return [Math.max(1, roomWidth), Math.max(1, Math.floor(heightFit / kPictureWidth))];
  }

  // The room the page has, CSS pixels: the visual viewport where there is
  // one (a phone's, which its on-screen bars take from), else the window.
  function PageRoom() {
    const view = window.visualViewport;
    if (view) {
      return [view.width, view.height];
    }
    return [document.documentElement.clientWidth, window.innerHeight];
  }

  function ShowTexts() {
    document.documentElement.lang = language;
    canvas.setAttribute('aria-label', texts.canvas);
    help.textContent = touchFirst.matches ? texts.touchHelp : texts.help;
    turn.textContent = texts.turn;
    end.textContent = texts.end;
    end.hidden = !touchFirst.matches;
    fullscreen.hidden = !document.fullscreenEnabled;
    fullscreen.textContent = document.fullscreenElement ? texts.leaveFullscreen : texts.fullscreen;
  }

  // The picture as the desktop shows it at any scale: at a whole multiple of
  // its pixels, the canvas holds it at that multiple, shown pixel for pixel;
  // between multiples the canvas holds it at the next whole multiple above,
  // each picture pixel an even block, and the browser filters that linearly
  // down to the canvas's size on the page. The panel goes below the canvas,
  // or beside it where the picture is larger so. The game draws the canvas
  // at the multiple asked (Module.pageMultiple), from its next pass on.
  function FitCanvas() {
    ShowTexts();
    const ratio = window.devicePixelRatio || 1;
    const [roomWidth, roomHeight] = PageRoom();
    turn.hidden = !(touchFirst.matches && roomHeight > roomWidth);
    stage.classList.remove('side');
    const panelHeight = panel.getBoundingClientRect().height;
    const below = CanvasDevicePixels(Math.floor(roomWidth * ratio),
                                     Math.floor(Math.max(0, roomHeight - panelHeight) * ratio));
    const beside = CanvasDevicePixels(Math.floor(Math.max(0, roomWidth - kSideWidthPx) * ratio),
                                      Math.floor(roomHeight * ratio));
    const side = beside[0] > below[0];
    stage.classList.toggle('side', side);
    const [width, height] = side ? beside : below;
    const multiple = Math.min(kMostMultiple, Math.max(1, Math.ceil(width / kPictureWidth)));
    Module.pageMultiple = multiple;
    canvas.classList.toggle('filtered', width !== kPictureWidth * multiple);
    const root = document.documentElement.style;
    root.setProperty('--width', width / ratio + 'px');
    root.setProperty('--height', height / ratio + 'px');
    root.setProperty('--side-width', kSideWidthPx + 'px');
  }

  // Full screen, held sideways where the browser lets a page lock that.
  function ToggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
      return;
    }
    document.documentElement.requestFullscreen({navigationUI: 'hide'}).then(function () {
      if (screen.orientation && screen.orientation.lock) {
        return screen.orientation.lock('landscape');
      }
    }).catch(function () {});
  }

  // The end button is Escape for a player without a keyboard: the game
  // hears the key go down and, a frame later, up.
  function PressEscape() {
    const key = {key: 'Escape', code: 'Escape', keyCode: 27, bubbles: true};
    window.dispatchEvent(new KeyboardEvent('keydown', key));
    requestAnimationFrame(function () { window.dispatchEvent(new KeyboardEvent('keyup', key)); });
  }

  // Says why the game is not running; the button loads the page again.
  function Stop(text, button) {
    if (stopped) {
      return;
    }
    stopped = true;
    stage.hidden = true;
    status.textContent = text;
    status.hidden = false;
    if (button) {
      again.textContent = button;
      again.hidden = false;
      again.focus();
    }
  }

  function CouldNotLoad(why) {
    console.error('solmeto: ' + why);
    Stop(texts.couldNotLoad(why), texts.tryAgain);
  }

  function Ended(code) {
    if (Module.copyRefused) {
      Stop(texts.otherTab, null);
    } else if (code === 0) {
      Stop(texts.ended, texts.playAgain);
    } else {
      Stop(texts.couldNotStart, texts.tryAgain);
    }
  }

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onExit: Ended,
    onAbort: function (what) { CouldNotLoad(String(what)); },
  };

  // The game's files as the site was made, each with its size in bytes and
  // its SHA-256 digest in base64 (written in by make_site.sh).
  const kFiles = {/* the site's files */};

  // A file's bytes do not match the digest it was made with.
  class DamagedFile extends Error {}

  const loading = document.getElementById('loading');
  const loadingBar = document.getElementById('loading-bar');
  const loadingText = document.getElementById('loading-text');
  const kWholeBytes = Object.values(kFiles).reduce(function (sum, file) { return sum + file.bytes; }, 0);
  let loadedBytes = 0;

  function ShowLoaded(bytes) {
    loadedBytes += bytes;
    loadingBar.max = kWholeBytes;
    loadingBar.value = Math.min(loadedBytes, kWholeBytes);
    const megabytes = function (n) { return (n / 1048576).toFixed(1); };
    loadingText.textContent = texts.loading(megabytes(loadingBar.value), megabytes(kWholeBytes));
  }

  // A browser hashes only for a page served over HTTPS or from this
  // machine; served plainly over a network, the files go unchecked (the
  // script still is, by its integrity) rather than the game not run.
  async function CheckDigest(name, bytes) {
    if (!window.crypto || !crypto.subtle) {
      console.warn('solmeto: ' + name + ' is not checked: this page cannot hash (it is not served securely)');
      return;
    }
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    if (btoa(String.fromCharCode.apply(null, digest)) !== kFiles[name].sha256) {
      throw new DamagedFile(name);
    }
  }

  // Reads a stream whole, counting its bytes on the bar as they come.
  async function ReadCounting(stream) {
    const reader = stream.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) {
        break;
      }
      chunks.push(value);
      length += value.length;
      ShowLoaded(value.length);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  async function Fetch(name) {
    const response = await fetch(name);
    if (!response.ok) {
      throw new Error(name + ': ' + response.status + ' ' + response.statusText);
    }
    return response;
  }

  // The data, whole and checked.
  async function LoadData() {
    const bytes = await ReadCounting((await Fetch(kDataFile)).body);
    await CheckDigest(kDataFile, bytes);
    return bytes.buffer;
  }

  // The game's code, compiled as it streams in while its bytes are checked.
  async function LoadCode() {
    const [forCompiling, forChecking] = (await Fetch(kCodeFile)).body.tee();
    const compiled = WebAssembly.compileStreaming(
        new Response(forCompiling, {headers: {'Content-Type': 'application/wasm'}}));
    compiled.catch(function () {});  // a damaged file is told by its digest first
    await CheckDigest(kCodeFile, await ReadCounting(forChecking));
    return compiled;
  }

  // The game's script, fetched by the page's preload at once and checked by
  // the browser against its integrity; it runs once the data and the code
  // are in. A script that fails is damaged unless the server has none.
  function RunScript(data, code) {
    Module.getPreloadedPackage = function () { return data; };
    Module.instantiateWasm = function (imports, receive) {
      WebAssembly.instantiate(code, imports).then(function (instance) { receive(instance, code); },
                                                  function (error) { CouldNotLoad(String(error)); });
      return {};
    };
    Module.onRuntimeInitialized = function () {
      loading.hidden = true;
      KeepForOffline();
    };
    const script = document.createElement('script');
    script.src = kGameScript;
    script.integrity = 'sha256-' + kFiles[kGameScript].sha256;
    script.onerror = function () {
      fetch(kGameScript, {method: 'HEAD'}).then(function (response) {
        if (response.ok) {
          Stop(texts.damaged(kGameScript), texts.tryAgain);
        } else {
          CouldNotLoad(kGameScript + ': ' + response.status + ' ' + response.statusText);
        }
      }, function (error) { CouldNotLoad(error.message); });
    };
    document.body.appendChild(script);
  }

  // Once the game runs, the service worker keeps the site for the next
  // visit, offline too (where the browser has workers: a page served over
  // HTTPS or from this machine).
  function KeepForOffline() {
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(function (error) {
        console.warn('solmeto: the site is not kept for offline play (' + error.message + ')');
      });
    }
  }

  // The script's preload (index.html) has ended, loaded or failed: the
  // script element says which when it runs.
  function WhenScriptPreloaded() {
    return new Promise(function (resolve) {
      const preload = document.getElementById('script-preload');
      let ended = false;
      const End = function () {
        if (!ended) {
          ended = true;
          ShowLoaded(kFiles[kGameScript].bytes);
          resolve();
        }
      };
      preload.addEventListener('load', End);
      preload.addEventListener('error', End);
      if (performance.getEntriesByName(preload.href, 'resource').length > 0) {
        End();  // ended before this page script ran
      }
    });
  }

  again.addEventListener('click', function () { window.location.reload(); });
  fullscreen.addEventListener('click', ToggleFullscreen);
  end.addEventListener('click', PressEscape);
  stage.addEventListener('contextmenu', function (event) { event.preventDefault(); });
  window.addEventListener('resize', FitCanvas);
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', FitCanvas);
  }
  document.addEventListener('fullscreenchange', FitCanvas);
  touchFirst.addEventListener('change', FitCanvas);
  FitCanvas();

  if (location.protocol === 'file:') {
    Stop(texts.mustBeServed, null);
    return;
  }
  ShowLoaded(0);
  loading.hidden = false;
  Module.loadingShownMs = performance.now();  // read by the bench
  Promise.all([LoadData(), LoadCode(), WhenScriptPreloaded()])
    .then(function ([data, code]) { RunScript(data, code); })
    .catch(function (error) {
      if (error instanceof DamagedFile) {
        console.error('solmeto: ' + error.message + ' does not match its digest');
        Stop(texts.damaged(error.message), texts.tryAgain);
      } else {
        CouldNotLoad(error.message);
      }
    });
})();
