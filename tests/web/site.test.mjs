// The site's files as a web host serves them: the game's licence beside index.html and xterm.js's beside its file,
// each the text of its source, served as plain text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as harness from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

test('the site serves the game\'s licence and xterm.js\'s as plain text, each as in its source', async () => {
  const server = await harness.serve_folders([harness.site_folder()]);
  try {
    const rows = [
      ['LICENSE.txt', path.join(ROOT, 'LICENSE'), 'Copyright (c) 2026 the Mammoth Hunt developers'],
      ['xterm.js.LICENSE.txt', path.join(ROOT, 'node_modules/@xterm/xterm/LICENSE'), 'The xterm.js authors'],
    ];
    for (const [name, source, holder] of rows) {
      const response = await fetch(new URL(name, server.url));
      assert.equal(response.status, 200, name);
      assert.equal(response.headers.get('content-type'), 'text/plain; charset=utf-8', name);
      const text = await response.text();
      assert.equal(text, readFileSync(source, 'utf8'), name);
      assert.ok(text.includes(holder) && text.includes('Permission is hereby granted'), name);
    }
  } finally {
    await server.close();
  }
});
