// A static file server on 127.0.0.1 for the site (make web-run) and for the browser tests and benchmarks, which
// serve the site themselves. Any static web host serves the site just as well; this one only saves installing one.
//
// Run as: node platform/web/serve.mjs FOLDER [PORT]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
};

// The file a request names inside one of the folders (the first that has it), or null; the site's files are under
// the prefix of the address (a folder of the host, such as /games/mammoth-hunt/).
async function serve_find_file(folders, url, prefix = '/') {
  let name;
  try {
    name = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  } catch {
    return null;
  }
  if (!name.startsWith(prefix)) return null;
  name = `/${name.slice(prefix.length)}`;
  if (name.endsWith('/')) name += 'index.html';
  for (const folder of folders) {
    const root = path.resolve(folder);
    const file = path.resolve(root, `.${name}`);
    if (file !== root && !file.startsWith(root + path.sep)) continue;
    try {
      if ((await stat(file)).isFile()) return file;
    } catch {
      // not in this folder
    }
  }
  return null;
}

// Serves the folders on 127.0.0.1 (port 0: a free one) with the content types by file name extension; gives the
// address (of the prefix's folder) and a way to stop. For tests, options.intercept(path, response) sees each
// request first: it may hold it back (a promise) and answer it itself (true).
export async function serve_folders(folders, port = 0, types = CONTENT_TYPES, options = {}) {
  const prefix = options.prefix || '/';
  const server = createServer(async (request, response) => {
    if (options.intercept && await options.intercept(new URL(request.url, 'http://127.0.0.1').pathname, response)) {
      return;
    }
    const file = await serve_find_file(folders, request.url, prefix);
    if (file === null || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length, 'Cache-Control': 'no-store' });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(500, { 'Content-Type': 'text/plain' });
      response.end('unreadable\n');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const address = server.address();
  return { url: `http://127.0.0.1:${address.port}${prefix}`, close: () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  }) };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2];
  if (!folder) {
    console.error('usage: node serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const served = await serve_folders([folder], Number(process.argv[3] || 8080));
  console.log(`Mammoth Hunt: open ${served.url} (Ctrl+C stops the server)`);
}
