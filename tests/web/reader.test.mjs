// What a screen reader finds, read from chromium's accessibility tree: the screen's rows as text, and one polite log
// without a name that holds each new screen once, in order, as one message, without the typed answers; the whole cave
// on a console too low for it; nothing again when the console is resized; one text entry for the answers, the
// emulator's helper entry hidden; the offer of a new run when a run ends, said by its button alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as harness from './harness.mjs';
import * as screens from './screens.mjs';
import * as games from './games.mjs';

const shared = harness.site_and_browser();

// The texts under an accessibility node, in order, a line each.
function texts_under(nodes, id) {
  const node = nodes.get(id);
  if (node.role === 'StaticText' || node.role === 'InlineTextBox') {
    return node.role === 'StaticText' ? node.name.split('\n') : [];
  }
  return node.children.flatMap((child) => texts_under(nodes, child));
}

// The page's accessibility tree, whole: the screen region's rows, the live regions with their politeness, and the
// log's lines.
async function read_tree(page) {
  const session = await page.createCDPSession();
  const { nodes: list } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const property = (node, name) => node.properties?.find((entry) => entry.name === name)?.value?.value;
  const nodes = new Map(list.map((node) => [node.nodeId, {
    role: node.role?.value, name: node.name?.value ?? '', children: node.childIds ?? [],
    live: property(node, 'live'), focused: property(node, 'focused') === true,
    focusable: property(node, 'focusable') === true, editable: property(node, 'editable'),
    readonly: property(node, 'readonly') === true, description: node.description?.value ?? '',
    ignored: node.ignored,
  }]));
  const find = (test) => [...nodes.entries()].filter(([, node]) => !node.ignored && test(node)).map(([id]) => id);
  const [screen] = find((node) => node.role === 'region' && node.name === 'Screen');
  const live = find((node) => node.live !== undefined && node.live !== 'off' && node.role !== 'StaticText' &&
    node.role !== 'InlineTextBox' && node.role !== 'generic');
  const [log] = find((node) => node.role === 'log');
  const focused = find((node) => node.focused && node.role !== 'RootWebArea').map((id) => nodes.get(id));
  return {
    screen_rows: screen === undefined ? null : texts_under(nodes, screen).map((text) => text.trim()),
    live: live.map((id) => ({ role: nodes.get(id).role, live: nodes.get(id).live, name: nodes.get(id).name })),
    log: log === undefined ? null : texts_under(nodes, log).map((text) => text.trim()),
    messages: log === undefined ? null : nodes.get(log).children.filter((id) => !nodes.get(id).ignored).length,
    focusable: find((node) => node.focusable && node.role !== 'RootWebArea').map((id) => nodes.get(id)),
    focused: focused.map(({ role, name, editable, readonly, description }) =>
      ({ role, name, editable, readonly, description })),
  };
}

// The lines of text of a screen as a reader takes them: blank rows left out, the prompt as "?".
const lines_of = (rows) => rows.map((row) => row.trim()).filter((row) => row !== '');

// Waits until the log holds exactly the lines; fails with what it holds.
async function expect_log(page, lines, what) {
  let tree;
  for (const deadline = Date.now() + 5000; Date.now() < deadline;) {
    tree = await read_tree(page);
    if (JSON.stringify(tree.log) === JSON.stringify(lines)) return tree;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.deepEqual(tree.log, lines, `${what}: the log`);
  return tree;
}

// The one entry that takes the keys, as the tree has it while the game runs.
const ANSWER_ENTRY = { role: 'textbox', name: 'Answer to the game', editable: 'plaintext', readonly: false,
  description: '' };

// Checks the tree after a screen: its rows readable in order, one polite log without a name holding the new screen
// once, in as many messages as given; the answer entry focused, the only element that takes the focus.
async function expect_read(page, screen, what, log = lines_of(screen), messages = 1) {
  const { rows } = await games.console_size(page);
  const tree = await expect_log(page, log, what);
  assert.deepEqual(tree.screen_rows, lines_of(games.shown(screen, rows).rows), `${what}: the screen's rows`);
  assert.deepEqual(tree.live, [{ role: 'log', live: 'polite', name: '' }], `${what}: one polite live region`);
  assert.equal(tree.messages, messages, `${what}: the messages in the log`);
  assert.deepEqual(tree.focused, [ANSWER_ENTRY], `${what}: the focused entry`);
  assert.deepEqual(tree.focusable.map(({ role, name }) => ({ role, name })),
    [{ role: ANSWER_ENTRY.role, name: ANSWER_ENTRY.name }], `${what}: what takes the focus`);
}

const fresh_run = (t) => harness.fresh_run(shared.chromium.browser, shared.server.url, t);

test('the fresh menu, the cave and a hunt\'s message: the rows readable, each screen in the log once, no answers',
  async (t) => {
    const { page } = await fresh_run(t);
    assert.equal(await page.evaluate(() => window.mammoth_hunt.terminal.options.screenReaderMode), false);
    await expect_read(page, screens.menu(), 'the fresh menu');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'soft-keys');
    // Typing, editing and deleting at the prompt adds nothing.
    await page.keyboard.type('12');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Backspace');
    await harness.expect_screen(page, screens.full_rows(screens.answered(screens.menu(), '2')), { x: 2, y: 8 }, '2');
    await new Promise((resolve) => setTimeout(resolve, 100));
    await expect_read(page, screens.answered(screens.menu(), '2'), 'the menu with an answer typed',
      lines_of(screens.menu()));
    await page.keyboard.press('Delete');
    await harness.answer(page, '1');
    await harness.expect_screen(page, screens.full_rows(screens.cave(12)), screens.prompt_cursor(screens.cave(12)),
      'the cave');
    await expect_read(page, screens.cave(12), 'the cave');
    await harness.answer(page, '7');
    await harness.answer(page, '2');
    await harness.expect_screen(page, screens.full_rows(screens.HUNT_NOT_CLOSE),
      screens.prompt_cursor(screens.HUNT_NOT_CLOSE), 'the hunt');
    await expect_read(page, screens.HUNT_NOT_CLOSE, 'the hunt\'s message');
  });

test('a message below an answer, on the same screen: the message and the new prompt, not the answer', async (t) => {
  const { page } = await fresh_run(t);
  const kit = [screens.SPEAR, screens.KNIFE, screens.STONES];
  for (const answer of ['1', '1', '4', '3']) await harness.answer(page, answer);
  const cave = screens.cave(2, kit);
  await harness.expect_screen(page, screens.full_rows(cave), screens.prompt_cursor(cave), 'the cave, 2 shells left');
  await expect_read(page, cave, 'the cave with 2 shells');
  // The spear again costs 4: refused below the answer, with a pause. The answer is long enough to take two rows;
  // its first field alone counts.
  const answer = `1,${'X'.repeat(100)}`;
  await harness.answer(page, answer);
  const typed = screens.PROMPT + answer;
  const refused = [...cave.slice(0, -1), typed.slice(0, 80), typed.slice(80), 'NOT ENOUGH SHELLS', screens.PROMPT];
  await harness.expect_screen(page, screens.full_rows(refused), screens.prompt_cursor(refused), 'the refusal');
  await expect_read(page, refused, 'the refusal', [...lines_of(cave), 'NOT ENOUGH SHELLS', '?'], 2);
});

test('a console too low for the cave: the cave announced whole, the rows shown readable', async (t) => {
  const { page } = await games.fresh_run_on(shared.chromium.browser, shared.server.url, t,
    { width: 900, height: 130, deviceScaleFactor: 1, isMobile: false, hasTouch: false });
  assert.equal((await games.console_size(page)).rows, 10);
  await expect_read(page, screens.menu(), 'the fresh menu');
  await harness.answer(page, '1');
  await games.expect_shown(page, screens.cave(12), 'the cave');
  await expect_read(page, screens.cave(12), 'the cave, scrolled');
});

test('a console resized at a prompt: the screen drawn again is announced no second time', async (t) => {
  const { page } = await games.fresh_run_on(shared.chromium.browser, shared.server.url, t, games.PIXEL_5);
  await expect_read(page, screens.menu(), 'the fresh menu');
  await page.keyboard.type('1');
  await page.setViewport(games.turned(games.PIXEL_5));
  await page.waitForFunction(() => window.mammoth_hunt.terminal.cols === 80, { timeout: 5000 });
  await new Promise((resolve) => setTimeout(resolve, 200));
  await expect_read(page, screens.answered(screens.menu(), '1'), 'after the turn', lines_of(screens.menu()));
  await page.keyboard.press('Enter');
  await games.expect_shown(page, screens.cave(12), 'the cave');
  await expect_read(page, screens.cave(12), 'the cave at the new size');
});

test('the log is in the tree, empty, before the first screen: the first message waits for the page to settle',
  async (t) => {
    const { page, problems } = await harness.open_page(shared.chromium.browser, shared.server.url);
    t.after(async () => {
      assert.deepEqual(problems, [], 'the page reported errors or messages');
      await page.close();
    });
    const tree = await read_tree(page);
    assert.deepEqual(tree.log, [], 'the log at the page\'s load');
    assert.deepEqual(tree.live, [{ role: 'log', live: 'polite', name: '' }]);
    await expect_read(page, screens.menu(), 'the fresh menu');
  });

test('the end of a run: the last screen stays in the log, the new run\'s button is focused and says the run has ended',
  async (t) => {
    const offer = { role: 'button', name: 'Start a new run', editable: undefined, readonly: false,
      description: 'The run has ended.' };
    const { page } = await fresh_run(t);
    await games.play_whole_game(page, harness.answer, 'N');
    await page.waitForFunction(() => document.body.dataset.ended === '0', { timeout: 5000 });
    let tree = await expect_log(page, lines_of(screens.HUNT_WON), 'after N');
    assert.deepEqual(tree.focused, [offer], 'after N: the focus');

    const interrupted = await fresh_run(t);
    await expect_log(interrupted.page, lines_of(screens.menu()), 'the fresh menu');
    await interrupted.page.keyboard.type('12');
    await interrupted.page.keyboard.down('Control');
    await interrupted.page.keyboard.press('KeyC');
    await interrupted.page.keyboard.up('Control');
    await interrupted.page.waitForFunction(() => document.body.dataset.ended === 'interrupted', { timeout: 5000 });
    await new Promise((resolve) => setTimeout(resolve, 300));
    tree = await expect_log(interrupted.page, lines_of(screens.menu()), 'after Ctrl+C');
    assert.deepEqual(tree.focused, [offer], 'after Ctrl+C: the focus');
  });
