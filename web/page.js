// The page around the game: it sizes the canvas, loads the game's data and
// then the game, and says in one line why the game is not running when it
// is not (it ended, another tab runs it, it could not load or start).
'use strict';

(function () {
  const kPictureWidth = 640;  // the game's picture, pixels
  const kPictureHeight = 480;
  const kMostMultiple = 8;     // the canvas holds the picture at most this many times over
  const kDataFile = 'solmeto.data';
  const kGameScript = 'solmeto.js';

  const canvas = document.getElementById('canvas');
  const help = document.getElementById('help');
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

  // The picture as the desktop shows it at any scale: at a whole multiple of
  // its pixels, the canvas holds it at that multiple, shown pixel for pixel;
  // between multiples the canvas holds it at the next whole multiple above,
  // each picture pixel an even block, and the browser filters that linearly
  // down to the canvas's size on the page. The game draws the canvas at the
  // multiple asked (Module.pageMultiple), from its next pass on.
  function FitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const helpHeight = help.hidden ? 0 : help.getBoundingClientRect().height + 8;
    const roomWidth = Math.floor(document.documentElement.clientWidth * ratio);
    const roomHeight = Math.floor((window.innerHeight - helpHeight) * ratio);
    const [width, height] = CanvasDevicePixels(roomWidth, roomHeight);
    const multiple = Math.min(kMostMultiple, Math.max(1, Math.ceil(width / kPictureWidth)));
    Module.pageMultiple = multiple;
    canvas.classList.toggle('filtered', width !== kPictureWidth * multiple);
    const root = document.documentElement.style;
    root.setProperty('--width', width / ratio + 'px');
    root.setProperty('--height', height / ratio + 'px');
  }

  // Says why the game is not running; the button loads the page again.
  function Stop(text, button) {
    if (stopped) {
      return;
    }
    stopped = true;
    canvas.hidden = true;
    help.hidden = true;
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
    Stop('The game could not load (' + why + ').', 'Try again');
  }

  function Ended(code) {
    if (Module.copyRefused) {
      Stop('The game is already running in another tab.', null);
    } else if (code === 0) {
      Stop('The game has ended.', 'Play again');
    } else {
      Stop('The game could not start.', 'Try again');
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
  canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
  window.addEventListener('resize', FitCanvas);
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
