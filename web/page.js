// The page around the game: it sizes the canvas to the room the page has
// (a desktop window, a phone held either way, full screen), speaks the
// player's language for the input they have (a mouse and keys, or touch),
// offers full screen and, where there is no keyboard, a button that ends
// the game as Escape does; it loads the game's data and then the game, and
// says in one line why the game is not running when it is not (it ended,
// another tab runs it, it could not load or start).
'use strict';

(function () {
  const kPictureWidth = 640;  // the game's picture, pixels
  const kPictureHeight = 480;
  const kMostMultiple = 8;     // the canvas holds the picture at most this many times over
  const kSideWidthPx = 180;    // the panel's width beside the canvas, CSS pixels
  const kDataFile = 'solmeto.data';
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
      tryAgain: 'Try again',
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

  function StartGame(data) {
    Module.getPreloadedPackage = function () { return data; };
    const script = document.createElement('script');
    script.src = kGameScript;
    script.onerror = function () { CouldNotLoad(kGameScript + ' is missing'); };
    document.body.appendChild(script);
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

  fetch(kDataFile)
    .then(function (response) {
      if (!response.ok) {
        throw new Error(kDataFile + ': ' + response.status + ' ' + response.statusText);
      }
      return response.arrayBuffer();
    })
    .then(StartGame)
    .catch(function (error) { CouldNotLoad(error.message); });
})();
