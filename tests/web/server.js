// A static server for the site on 127.0.0.1 alone, for the browser tests
// and the bench. Each mount serves a folder under a path; a request for a
// folder serves its index.html, and a file with a .gz copy beside it is
// sent compressed to a client that takes gzip. A mount may hide files,
// damage files (one byte in the middle turned over, sent uncompressed), or
// send as a slow network would (each response after a latency, its bytes at
// a rate).
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// mounts: [{prefix: '/games/solmeto/', root: '/path/to/site', hide: ['solmeto.data'],
//           damage: ['solmeto.wasm'], latencyMs: 150, bytesPerSecond: 200000}]
// Resolves to {server, origin, SetOffline(offline), SetRoot(prefix, root)}:
// offline, every connection is dropped unanswered, as on a phone out of
// reach; a mount's folder can change, as a site does when a new build goes
// up.
function Serve(mounts) {
  let offline = false;
  const server = http.createServer(function (request, response) {
    if (offline) {
      request.socket.destroy();
      return;
    }
    const url = new URL(request.url, 'http://127.0.0.1');
    const mount = mounts.find(function (m) { return url.pathname.startsWith(m.prefix); });
    if (!mount) {
      response.writeHead(404);
      response.end();
      return;
    }
    let relative = decodeURIComponent(url.pathname.slice(mount.prefix.length));
    if (relative === '' || relative.endsWith('/')) {
      relative += 'index.html';
    }
    const file = path.join(mount.root, relative);
    if (!file.startsWith(mount.root + path.sep) || (mount.hide || []).includes(relative) ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, {'Content-Type': 'text/plain'});
      response.end('not found');
      return;
    }
    const headers = {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    };
    let body = null;
    if ((mount.damage || []).includes(relative)) {
      body = fs.readFileSync(file);
      body[body.length >> 1] ^= 0xff;
    } else if (/\bgzip\b/.test(request.headers['accept-encoding'] || '') && fs.existsSync(file + '.gz')) {
      body = fs.readFileSync(file + '.gz');
      headers['Content-Encoding'] = 'gzip';
    } else {
      body = fs.readFileSync(file);
    }
    headers['Content-Length'] = body.length;
    if (request.method === 'HEAD') {
      body = Buffer.alloc(0);
    }
    setTimeout(function () {
      response.writeHead(200, headers);
      SendPaced(response, body, mount.bytesPerSecond);
    }, mount.latencyMs || 0);
  });
  return new Promise(function (resolve, reject) {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', function () {
      resolve({
        server: server,
        origin: 'http://127.0.0.1:' + server.address().port,
        SetOffline: function (value) { offline = value; },
        SetRoot: function (prefix, root) {
          mounts.find(function (m) { return m.prefix === prefix; }).root = path.resolve(root);
        },
      });
    });
  });
}

// Sends the body at once, or in slices of a twentieth of a second's worth.
function SendPaced(response, body, bytesPerSecond) {
  if (!bytesPerSecond) {
    response.end(body);
    return;
  }
  const slice = Math.max(1, Math.floor(bytesPerSecond / 20));
  let at = 0;
  const SendSlice = function () {
    if (response.destroyed) {
      return;
    }
    response.write(body.subarray(at, at + slice));
    at += slice;
    if (at < body.length) {
      setTimeout(SendSlice, 50);
    } else {
      response.end();
    }
  };
  SendSlice();
}

module.exports = {Serve};
