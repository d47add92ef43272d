// What the web's checkers and home screens look at: the page's head (description, icons, the app tags of iPhones), the
// manifest (its id and icons, one maskable with its drawing in the safe zone), the line shown without JavaScript, a
// paste with no text left to the browser, xterm.js without a pointer to an unshipped source map, and a visit in each
// engine that asks the host for nothing it lacks.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import zlib from 'node:zlib';
import * as harness from './harness.mjs';
import * as engines from './engines.mjs';
import * as screens from './screens.mjs';
import * as games from './games.mjs';

// An RGB PNG of the site (as make-icons writes them: 8 bits, no filter) as its size and a pixel reader.
async function read_png(file) {
  const bytes = await readFile(path.join(harness.site_folder(), file));
  assert.ok(bytes.subarray(0, 8).equals(Buffer.from('\x89PNG\r\n\x1a\n', 'latin1')), `${file} is a PNG`);
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') data.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const at = (x, y) => y * (1 + 3 * width) + 1 + 3 * x;
  const pixel = (x, y) => raw.subarray(at(x, y), at(x, y) + 3).toString('hex');
  return { width, height, pixel };
}

// The smallest box holding every pixel that is not black.
function drawn_box(image) {
  const box = { left: image.width, top: image.height, right: -1, bottom: -1 };
  for (let y = 0; y < image.height; ++y) {
    for (let x = 0; x < image.width; ++x) {
      if (image.pixel(x, y) === '000000') continue;
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
  }
  return box;
}

test('the manifest: its id, and icons of the sizes stated, one maskable with the same drawing in the safe zone',
  async () => {
    const manifest = JSON.parse(await readFile(path.join(harness.site_folder(), 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.id, 'mammoth-hunt');
    assert.equal(manifest.start_url, './');
    assert.deepEqual(manifest.icons.map((icon) => [icon.src, icon.sizes, icon.type, icon.purpose]), [
      ['icon-192.png', '192x192', 'image/png', 'any'],
      ['icon-512.png', '512x512', 'image/png', 'any'],
      ['icon-maskable-512.png', '512x512', 'image/png', 'maskable'],
    ]);
    for (const icon of manifest.icons) {
      const image = await read_png(icon.src);
      assert.equal(`${image.width}x${image.height}`, icon.sizes, icon.src);
    }
    // The maskable icon: all it draws inside the middle 80% of the square, on black to its edges.
    const plain = await read_png('icon-512.png');
    const maskable = await read_png('icon-maskable-512.png');
    const mask_box = drawn_box(maskable);
    assert.ok(mask_box.left >= 0.1 * 512 && mask_box.top >= 0.1 * 512, JSON.stringify(mask_box));
    assert.ok(mask_box.right < 0.9 * 512 && mask_box.bottom < 0.9 * 512, JSON.stringify(mask_box));
    for (let i = 0; i < 512; ++i) {
      for (const [x, y] of [[i, 0], [0, i], [i, 511], [511, i]]) assert.equal(maskable.pixel(x, y), '000000');
    }
    // The same drawing: each cell of the plain icon (32 pixels) has the colour of its place in the smaller one.
    const plain_box = drawn_box(plain);
    const ratio = (mask_box.right + 1 - mask_box.left) / (plain_box.right + 1 - plain_box.left);
    assert.ok(ratio > 0.7 && ratio <= 0.8, `ratio ${ratio}`);
    let differing = 0;
    for (let y = 16; y < 512; y += 32) {
      for (let x = 16; x < 512; x += 32) {
        const mx = Math.floor(mask_box.left + (x - plain_box.left) * ratio);
        const my = Math.floor(mask_box.top + (y - plain_box.top) * ratio);
        const inside = mx >= 0 && my >= 0 && mx < 512 && my < 512;
        if ((inside ? maskable.pixel(mx, my) : '000000') !== plain.pixel(x, y)) ++differing;
      }
    }
    assert.equal(differing, 0);
  });

describe('the page in chromium', () => {
  const shared = harness.site_and_browser();

  test('the head: a description, the game\'s icon as the favicon and on an iPhone\'s home screen, the app tags',
    async (t) => {
      const { page } = await harness.fresh_run(shared.chromium.browser, shared.server.url, t);
      const head = await page.evaluate(() => {
        const content = (name) => document.querySelector(`meta[name="${name}"]`)?.content ?? null;
        const link = (rel) => [...document.querySelectorAll(`link[rel="${rel}"]`)].map((element) => element.href);
        return { description: content('description'), capable: content('apple-mobile-web-app-capable'),
          mobile_capable: content('mobile-web-app-capable'), title: content('apple-mobile-web-app-title'),
          status_bar: content('apple-mobile-web-app-status-bar-style'), icons: link('icon'),
          touch_icons: link('apple-touch-icon'), manifests: link('manifest') };
      });
      assert.ok(head.description && head.description.length >= 50 && head.description.length <= 160,
        head.description);
      assert.equal(head.capable, 'yes');
      assert.equal(head.mobile_capable, 'yes');
      assert.equal(head.title, 'Mammoth Hunt');
      assert.equal(head.status_bar, 'black');
      assert.deepEqual(head.icons, [new URL('icon-192.png', shared.server.url).href]);
      assert.deepEqual(head.touch_icons, [new URL('apple-touch-icon.png', shared.server.url).href]);
      assert.deepEqual(head.manifests, [new URL('manifest.webmanifest', shared.server.url).href]);
      const touch = await read_png('apple-touch-icon.png');
      assert.deepEqual([touch.width, touch.height], [180, 180]);
      // Each loads in the page as an image of its size.
      const sizes = await page.evaluate(async (addresses) => Promise.all(addresses.map(async (address) => {
        const image = await createImageBitmap(await (await fetch(address)).blob());
        return `${image.width}x${image.height}`;
      })), [...head.icons, ...head.touch_icons]);
      assert.deepEqual(sizes, ['192x192', '180x180']);
    });

  test('xterm.js as served ends without a pointer to a source map, and is the package\'s script otherwise',
    async () => {
      const served = await (await fetch(new URL('xterm.js', shared.server.url))).text();
      assert.doesNotMatch(served, /sourceMappingURL/);
      const source = await readFile(path.resolve(import.meta.dirname, '../../node_modules/@xterm/xterm/lib/xterm.js'),
        'utf8');
      assert.match(source, /\n\/\/# sourceMappingURL=xterm\.js\.map\s*$/, 'the package\'s script has the line');
      assert.equal(served, source.replace(/\/\/# sourceMappingURL=.*\s*$/, ''));
    });

  test('without JavaScript the page says that the game needs it, and nothing of loading', async () => {
    const page = await shared.chromium.browser.newPage();
    try {
      await page.setJavaScriptEnabled(false);
      await page.goto(shared.server.url, { waitUntil: 'load' });
      const seen = await page.evaluate(() => document.body.innerText.trim());
      assert.equal(seen, 'Mammoth Hunt needs JavaScript: turn it on for this page to play.');
    } finally {
      await page.close();
    }
  });

  test('a paste with no text is left to the browser, and types nothing; one with text is typed', async (t) => {
    const { page } = await harness.fresh_run(shared.chromium.browser, shared.server.url, t);
    await games.record_handed_keys(page);
    const cancelled = await page.evaluate(() => {
      const target = document.activeElement || document.body;
      const events = [
        new ClipboardEvent('paste', { clipboardData: new DataTransfer(), bubbles: true, cancelable: true }),
        new ClipboardEvent('paste', { bubbles: true, cancelable: true })];
      const only_image = new DataTransfer();
      only_image.items.add(new File(['x'], 'x.png', { type: 'image/png' }));
      events.push(new ClipboardEvent('paste', { clipboardData: only_image, bubbles: true, cancelable: true }));
      const text = new DataTransfer();
      text.setData('text/plain', '1');
      events.push(new ClipboardEvent('paste', { clipboardData: text, bubbles: true, cancelable: true }));
      return events.map((event) => {
        target.dispatchEvent(event);
        return event.defaultPrevented;
      });
    });
    assert.deepEqual(cancelled, [false, false, false, true]);
    assert.deepEqual(await games.take_handed(page), [['text', '1'.codePointAt(0)]]);
    await harness.expect_screen(page, screens.full_rows(screens.answered(screens.menu(), '1')), { x: 3, y: 8 },
      'the menu with 1 typed');
  });
});

for (const name of engines.ENGINES) {
  describe(`a visit in ${name}`, () => {
    const shared = { engine: null };
    before(async () => { shared.engine = await engines.launch_engine(name); });
    after(async () => { await shared.engine?.close(); });

    test('the host is asked for nothing it lacks: the page, its icons, the worker and its files', async (t) => {
      const { server, answers: recorded } = await harness.recording_site(t);
      const page = await shared.engine.open(server.url);
      t.after(() => page.close());
      await engines.expect_menu_then_cave(page);
      await harness.wait_for_worker(page);
      await page.reload();
      await engines.expect_menu_then_cave(page);
      const answers = recorded.map(({ name, status }) => `${status} ${name}`);
      assert.ok(answers.some((answer) => answer.endsWith(' /games/mammoth-hunt/sw.js')), answers.join('\n'));
      assert.deepEqual(answers.filter((answer) => !/^(200|304) /.test(answer)), []);
      assert.deepEqual(page.problems, []);
    });
  });
}
