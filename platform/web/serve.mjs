// A static file server on 127.0.0.1 for the site (make web-run) and for the browser tests and benchmarks, which
// serve the site themselves. Any static web host serves the site just as well; this one only saves installing one,
// and serves as a well-set host does: text compressed (brotli where the browser asks for it, else gzip), and every
// file cacheable but checked again on each use (no-cache, with its ETag and its time), so that a browser keeps what it
// loaded and an update reaches it at once.
//
// Run as: node platform/web/serve.mjs FOLDER [PORT]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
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

// The file a request names inside one of the folders (the first that has it) with its stat, { file, info }, or null;
// the site's files are under the prefix of the address (a folder of the host, such as /games/mammoth-hunt/).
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
      const info = await stat(file);
      if (info.isFile()) return { file, info };
    } catch {
      // not in this folder
    }
  }
  return null;
}

// What is worth compressing: all but the PNG images, which are compressed already.
const COMPRESSED_TYPES = /^(text\/|application\/(wasm|manifest\+json|javascript|json))/;
const brotli = promisify(zlib.brotliCompress);
const gzip = promisify(zlib.gzip);

// The file's bytes as sent: compressed at the best level, each once per content of the file (a host compresses its
// files ahead of time); the variants kept by file, with the time and size they are of.
const compressed_files = new Map();
async function serve_encoded(file, modified_ms, body, encoding) {
  let known = compressed_files.get(file);
  if (!known || known.modified_ms !== modified_ms || known.size !== body.length) {
    known = { modified_ms, size: body.length, br: null, gzip: null };
    compressed_files.set(file, known);
  }
  known[encoding] ||= encoding === 'br'
    ? brotli(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } })
    : gzip(body, { level: 9 });
  return known[encoding];
}

// The encoding to send of those the request accepts (Accept-Encoding, without weights of 0): br, gzip or none.
function serve_pick_encoding(accepted) {
  const codings = new Map(String(accepted || '').split(',').map((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(';');
    const weight = params.map((param) => /^\s*q=([0-9.]+)\s*$/.exec(param)).find(Boolean);
    return [coding.trim(), weight ? Number(weight[1]) : 1];
  }));
  for (const coding of ['br', 'gzip']) if ((codings.get(coding) ?? codings.get('*') ?? 0) > 0) return coding;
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
    const found = await serve_find_file(folders, request.url, prefix);
    if (found === null || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
      return;
    }
    const { file, info } = found;
    try {
      const type = types[path.extname(file)] || 'application/octet-stream';
      const encoding = COMPRESSED_TYPES.test(type) ? serve_pick_encoding(request.headers['accept-encoding']) : null;
      // The ETag names the content (its time and size) and the encoding, as static hosts make theirs.
      const version = `${Math.floor(info.mtimeMs).toString(16)}-${info.size.toString(16)}`;
      const tag = `"${version}${encoding ? `-${encoding}` : ''}"`;
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache', ETag: tag,
        'Last-Modified': info.mtime.toUTCString(), Vary: 'Accept-Encoding' };
      const tags = String(request.headers['if-none-match'] || '').split(',').map((one) => one.trim());
      if (tags.includes(tag) || tags.includes('*')) {
        response.writeHead(304, headers);
        response.end();
        return;
      }
      const body = await readFile(file);
      const sent = encoding ? await serve_encoded(file, info.mtimeMs, body, encoding) : body;
      if (encoding) headers['Content-Encoding'] = encoding;
      headers['Content-Length'] = sent.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : sent);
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
