// A static server for the site on 127.0.0.1 alone, for the browser tests
// and the bench. Each mount serves a folder under a path; a request for a
// folder serves its index.html, and a file with a .gz copy beside it is
// sent compressed to a client that takes gzip.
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
};

// mounts: [{prefix: '/games/solmeto/', root: '/path/to/site', hide: ['solmeto.data']}]
// Resolves to {server, origin}.
function Serve(mounts) {
  const server = http.createServer(function (request, response) {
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
    let body = file;
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '') && fs.existsSync(file + '.gz')) {
      body = file + '.gz';
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = fs.statSync(body).size;
    response.writeHead(200, headers);
    fs.createReadStream(body).pipe(response);
  });
  return new Promise(function (resolve, reject) {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', function () {
      resolve({server: server, origin: 'http://127.0.0.1:' + server.address().port});
    });
  });
}

module.exports = {Serve};
