// A whole game as a blind player meets it: Firefox with the screen reader Orca running, typed with real X key events
// (xdotool) into Firefox's window, and what Orca says read from speech-dispatcher's log. Everything runs apart from
// the machine's own session: an X server (Xvfb), a D-Bus session bus, the accessibility bus, speech-dispatcher with
// espeak-ng speaking to ALSA's null device (no sound card is needed), Orca with settings of its own, and Firefox with
// a fresh profile, all under a home folder of the test's own (so that it runs as root too).
//
// Each screen must be spoken once, whole, as one utterance and in order, with no words added; nothing but the
// player's own keys may follow it before the player answers (a later utterance would cut it short); the answer is
// not read back beyond the echo of each key; and the end of the run is said once.
//
// Run by ctest (the browser stage) as `node --test tests/web/orca_speech.mjs`, with MH_SITE the site folder.
// MH_ORCA_DISPLAY (a display number) and MH_ORCA_PORT (the site's port) pin what it otherwise picks free.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { existsSync, readFileSync, mkdirSync, writeFileSync, copyFileSync, openSync, closeSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as screens from './screens.mjs';
import * as scenarios from './scenarios.mjs';
import { firefox_path, free_port } from './engines.mjs';
import { site_folder, output_folder } from './harness.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SERVE = path.resolve(HERE, '../../platform/web/serve.mjs');

// Generous bounds for what the services take to come up, and for what Orca takes to speak.
const START_MS = 60000;
const SPEAK_MS = 20000;
// How long the speech must stay quiet after the run's end before nothing more is expected.
const END_QUIET_MS = 2500;

// The whole game of the winning answers, as the scenario list expands it: each screen the game waits at (not an
// answer's echo, not the last screen after the end) with the answer typed there.
function whole_game() {
  const game = [];
  for (const step of scenarios.winning().steps) {
    if (step.screen && !step.echo) game.push([step.screen, undefined]);
    else if (step.press === 'Enter' && game.length > 0 && game.at(-1)[1] === undefined) game.at(-1)[1] = step.answer;
  }
  return game.filter(([, answer]) => answer !== undefined);
}
const GAME = whole_game();

// The words of a text as a listener counts them: letters, digits and apostrophes, in upper case.
const words_of = (text) => text.toUpperCase().match(/[A-Z0-9']+/g) ?? [];

// The words a key's echo may say: the key's own name (Shift's, for a capital letter, too).
const KEY_ECHOES = new Set(['RETURN', 'ENTER', 'LEFT', 'RIGHT', 'SHIFT', ...'0123456789',
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ']);

const run = { folder: null, processes: [], env: null, speech_log: null, display: null };

// Starts a program of the run, its output kept in a file of the run's folder; stopped after the test.
function start(name, command, args, extra = {}) {
  const log = openSync(path.join(run.folder, `${name}.log`), 'w');
  const child = spawn(command, args, { env: { ...run.env, ...extra.env }, stdio: ['ignore', log, log,
    ...(extra.stdio ?? [])], detached: true });
  closeSync(log);
  child.name = name;
  run.processes.push(child);
  child.once('error', (error) => { child.failed = error; });
  return child;
}

// Waits until the check holds, polling; fails with what the description (a text, or a function giving it) says.
async function wait_until(check, timeout_ms, what) {
  for (const deadline = Date.now() + timeout_ms; ;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out: ${typeof what === 'function' ? what() : what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Runs xdotool on the run's display.
function xdotool(...args) {
  return new Promise((resolve, reject) => {
    execFile('xdotool', args, { env: run.env, timeout: 10000 }, (error, stdout) => {
      if (error) reject(error);
      else resolve(stdout.trim());
    });
  });
}

// What Orca has said so far, from speech-dispatcher's log: each text it sent to be spoken, in order, with its words
// (the markup and the marks between words taken out). Orca sends a text between a SPEAK line and a line of a lone dot;
// the log gives each piece of data it read as an entry, a text of several lines on the lines after the entry's own.
function utterances() {
  if (!existsSync(run.speech_log)) return [];
  const said = [];
  let text = null;
  const entries = readFileSync(run.speech_log, 'latin1').split(/\n(?=\[)/);
  for (const entry of entries) {
    const data = entry.match(/^\[[^\]]*\] speechd:\s+\d+:DATA:\|([\s\S]*)$/);
    if (data === null) continue;
    const piece = data[1].replace(/\r?\n\| \(\d+\)\s*$/, '').replace(/\r?\n?$/, '');
    if (text === null) {
      if (piece.trim().toUpperCase() === 'SPEAK') text = [];
    } else if (piece === '.') {
      const spoken = Buffer.from(text.join('\n'), 'latin1').toString('utf8').replace(/<[^>]*>/g, ' ')
        .replace(/&apos;/g, "'").replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
        .replace(/&amp;/g, '&').replace(/\s+/g, ' ').trim();
      said.push({ text: spoken, words: words_of(spoken) });
      text = null;
    } else {
      text.push(piece);
    }
  }
  return said;
}

// Waits for an utterance from index `from` on that passes the check; returns its index.
async function wait_for_utterance(from, check, what) {
  return wait_until(() => {
    const index = utterances().slice(from).findIndex(check);
    return index < 0 ? null : { index: from + index };
  }, SPEAK_MS, () => `${what}; Orca said: ${JSON.stringify(utterances().slice(from).map((u) => u.text))}`);
}

// The words of a screen as the page gives them: its lines, blank rows left out; the prompt's "?" is no word.
const screen_words = (screen) => screen.flatMap((row) => words_of(row));

const same = (a, b) => a.length === b.length && a.every((word, i) => word === b[i]);
const is_key_echo = (utterance) => utterance.words.length > 0 && utterance.words.every((word) => KEY_ECHOES.has(word));
const is_shift = (utterance) => utterance.words.every((word) => ['LEFT', 'RIGHT', 'SHIFT'].includes(word));

// Checks that what was said from the answer up to what comes of it is the echo of the answer's keys alone, each
// key once (a Shift for a capital letter aside): an answer read back would say its keys a second time.
function expect_echo(between, answer, what) {
  assert.deepEqual(between.filter((u) => !is_shift(u)).map((u) => u.words.join(' ')),
    [...answer.toUpperCase(), 'RETURN'], `${what}: only the echo of the keys typed (${JSON.stringify(between)})`);
}

// What Firefox gives the accessibility bus of the page, read with pyatspi (Orca's own library): the Screen region's
// rows (each an element of its own), the live log's name, the focused element and every other that takes the focus.
const READ_TREE = `
import json, pyatspi
def find(node, test):
    if test(node): return node
    for child in node:
        found = child and find(child, test)
        if found: return found
def walk(node):
    yield node
    for child in node:
        if child: yield from walk(child)
def text(node):
    try: return node.queryText().getText(0, -1)
    except NotImplementedError: return ''
def facts(node):
    state = node.getState()
    return {'role': node.getRoleName(), 'name': node.name, 'editable': state.contains(pyatspi.STATE_EDITABLE),
            'readonly': state.contains(pyatspi.STATE_READ_ONLY)}
desktop = pyatspi.Registry.getDesktop(0)
app = next(app for app in desktop if app and 'firefox' in (app.name or '').lower())
document = find(app, lambda node: node.getRoleName() == 'document web')
nodes = list(walk(document))
screen = next(node for node in nodes if node.name == 'Screen')
logs = [node for node in nodes if 'xml-roles:log' in node.getAttributes()]
print(json.dumps({
    'rows': [text(row) for row in screen],
    'logs': [{'name': node.name, 'live': 'live:polite' in node.getAttributes()} for node in logs],
    'focused': [facts(node) for node in nodes if node.getState().contains(pyatspi.STATE_FOCUSED)],
    'focusable': [facts(node) for node in nodes if node.getState().contains(pyatspi.STATE_FOCUSABLE)],
}))
`;
function read_tree() {
  return new Promise((resolve, reject) => {
    execFile('/usr/bin/python3', ['-c', READ_TREE], { env: run.env, timeout: 30000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${error.message}: ${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

// Types the answer and Enter into Firefox's window, as real key events.
async function type_answer(answer) {
  for (const character of answer) await xdotool('key', '--delay', '60', character);
  await xdotool('key', 'Return');
}

// The speech-dispatcher configuration of the run: espeak-ng to ALSA's null device, everything logged.
function write_speech_config(folder, log_folder) {
  mkdirSync(path.join(folder, 'modules'), { recursive: true });
  writeFileSync(path.join(folder, 'speechd.conf'), [
    'LogLevel 5', `LogDir "${log_folder}"`, 'AudioOutputMethod "alsa"', 'AudioALSADevice "null"',
    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"', 'DefaultModule espeak-ng', 'DefaultLanguage "en"',
    'Include "clients/*.conf"', ''].join('\n'));
  mkdirSync(path.join(folder, 'clients'), { recursive: true });
  for (const file of ['modules/espeak-ng.conf']) {
    const system = path.join('/etc/speech-dispatcher', file);
    if (existsSync(system)) copyFileSync(system, path.join(folder, file));
    else writeFileSync(path.join(folder, file), '');
  }
}

// A fresh Firefox profile: no first-run pages, no updates, no network of its own; accessibility on.
function write_firefox_profile(folder) {
  mkdirSync(folder, { recursive: true });
  const prefs = {
    'browser.shell.checkDefaultBrowser': false, 'browser.startup.homepage_override.mstone': 'ignore',
    'startup.homepage_welcome_url': '', 'startup.homepage_welcome_url.additional': '',
    'browser.aboutwelcome.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
    'datareporting.healthreport.uploadEnabled': false, 'toolkit.telemetry.reportingpolicy.firstRun': false,
    'app.update.enabled': false, 'app.update.auto': false, 'browser.sessionstore.resume_from_crash': false,
    'extensions.update.enabled': false, 'browser.search.update': false,
    'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
    'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
    'browser.safebrowsing.downloads.enabled': false, 'browser.newtabpage.enabled': false,
    'browser.discovery.enabled': false, 'extensions.getAddons.cache.enabled': false,
    'network.dns.disablePrefetch': true, 'network.prefetch-next': false, 'browser.topsites.contile.enabled': false,
    'accessibility.force_disabled': -1, 'browser.tabs.warnOnClose': false,
  };
  writeFileSync(path.join(folder, 'user.js'), Object.entries(prefs)
    .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(''));
}

before(async () => {
  run.folder = await mkdtemp(path.join(tmpdir(), 'mh-orca-'));
  const home = path.join(run.folder, 'home');
  const runtime = path.join(run.folder, 'runtime');
  mkdirSync(home, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  // The programs see only this environment: nothing of the machine's own session (its display, buses, settings).
  run.env = {
    PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: home, LANG: 'C.UTF-8', XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'), TMPDIR: run.folder, GNOME_ACCESSIBILITY: '1',
    MOZ_CRASHREPORTER_DISABLE: '1', MOZ_DISABLE_AUTO_SAFE_MODE: '1',
  };

  // The X server: on MH_ORCA_DISPLAY, or the first free display (Xvfb picks it and says which).
  const pinned = process.env.MH_ORCA_DISPLAY;
  const xvfb = start('xvfb', 'Xvfb', [...(pinned ? [`:${pinned}`] : ['-displayfd', '3']), '-screen', '0',
    '1280x1024x24', '-nolisten', 'tcp'], { stdio: pinned ? [] : ['pipe'] });
  run.display = pinned ? `:${pinned}` : await new Promise((resolve, reject) => {
    let said = '';
    xvfb.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) resolve(`:${said.trim()}`);
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended before it was ready')));
  });
  run.env.DISPLAY = run.display;
  await wait_until(() => xdotool('getdisplaygeometry').then(() => true, () => false), START_MS, 'the X server');

  // The session bus, then the accessibility bus and its registry through it.
  const bus = path.join(runtime, 'bus');
  start('dbus', 'dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=unix:path=${bus}`]);
  await wait_until(() => existsSync(bus), START_MS, 'the session bus');
  run.env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${bus}`;
  start('atspi', '/usr/libexec/at-spi-bus-launcher', ['--launch-immediately']);

  // speech-dispatcher, on the socket of the run's runtime folder, where Orca looks for it.
  const speech_config = path.join(run.folder, 'speech');
  const speech_logs = path.join(run.folder, 'speech-log');
  mkdirSync(speech_logs, { recursive: true });
  write_speech_config(speech_config, speech_logs);
  run.speech_log = path.join(speech_logs, 'speech-dispatcher.log');
  start('speech-dispatcher', 'speech-dispatcher', ['--run-single', '--timeout', '0', '--config-dir', speech_config,
    '--log-dir', speech_logs, '--log-level', '5']);
  await wait_until(() => existsSync(path.join(runtime, 'speech-dispatcher/speechd.sock')), START_MS,
    'speech-dispatcher');

  // Orca, with settings of its own: it says that it is on once it runs.
  const orca_prefs = path.join(run.folder, 'orca');
  mkdirSync(orca_prefs, { recursive: true });
  // Orca runs once per user: it ends at once, saying so, when another Orca of the same user runs.
  const orca = start('orca', 'orca', ['--user-prefs', orca_prefs]);
  await wait_until(() => {
    if (orca.exitCode !== null || orca.failed) {
      throw new Error(`Orca ended before it spoke: ${readFileSync(path.join(run.folder, 'orca.log'), 'utf8').trim()}`);
    }
    return utterances().some((u) => same(u.words, ['SCREEN', 'READER', 'ON']));
  }, START_MS, () => `Orca says it is on; Orca said: ${JSON.stringify(utterances().map((u) => u.text))}`);
});

after(async () => {
  for (const child of run.processes.reverse()) {
    if (child.exitCode === null && child.signalCode === null) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
  }
  const said = utterances().map((u) => u.text);
  if (said.length > 0) writeFileSync(path.join(output_folder(), 'orca-speech.txt'), `${said.join('\n')}\n`);
  await new Promise((resolve) => setTimeout(resolve, 200));
  for (const child of run.processes) {
    try {
      if (child.exitCode === null && child.signalCode === null) process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  if (run.folder && !process.env.MH_ORCA_KEEP) await rm(run.folder, { recursive: true, force: true, maxRetries: 3 });
});

test('a whole game in Firefox with Orca: each screen spoken once, whole and in order, the answers not read back, ' +
  'the end said once', async () => {
  const port = process.env.MH_ORCA_PORT ? Number(process.env.MH_ORCA_PORT) : await free_port();
  start('site', process.execPath, [SERVE, site_folder(), String(port)]);
  const profile = path.join(run.folder, 'firefox');
  write_firefox_profile(profile);
  const loaded_from = utterances().length;
  start('firefox', firefox_path(), ['--no-remote', '--new-instance', '--profile', profile,
    `http://127.0.0.1:${port}/`]);
  const window = await wait_until(() => xdotool('search', '--onlyvisible', '--class', 'firefox')
    .then((found) => found.split('\n')[0] || null, () => null), START_MS, 'Firefox\'s window');
  await xdotool('windowfocus', '--sync', window).catch(() => {});

  const said = () => utterances();
  let from = loaded_from;
  for (const [step, [screen, answer]] of GAME.entries()) {
    const expected = screen_words(screen);
    const what = `screen ${step + 1} (${screen.find((row) => row.trim() !== '')})`;
    const { index } = await wait_for_utterance(from, (u) => same(u.words, expected), `${what} spoken whole`);
    const now = said();
    // Before it, since the last answer: only the echo of the keys typed (at the first, the page's arrival).
    if (step > 0) expect_echo(now.slice(from, index), GAME[step - 1][1], what);
    // The screen once, and nothing after it that would cut it short.
    assert.deepEqual(now.slice(index + 1).map((u) => u.text), [], `${what}: nothing after the screen`);
    from = index + 1;
    if (step === 0) {
      // The menu in Firefox's tree: the rows a line each, the one entry that takes the keys, the log without a name.
      const tree = await read_tree();
      assert.deepEqual(tree.rows.map((row) => row.trim()), screens.full_rows(screen).map((row) => row.trim()),
        'the Screen region\'s rows');
      const entry = { role: 'entry', name: 'Answer to the game', editable: true, readonly: false };
      assert.deepEqual(tree.focused, [entry], 'the focused element');
      assert.deepEqual(tree.focusable.filter((node) => node.role !== 'document web'), [entry], 'what takes the focus');
      assert.deepEqual(tree.logs, [{ name: '', live: true }], 'the live log, polite, without a name');
    }
    await type_answer(answer);
  }

  // The end: the new run's offer, said once, with the run's end; then nothing more.
  const offer = await wait_for_utterance(from, (u) => /start a new run/i.test(u.text), 'the offer of a new run');
  expect_echo(said().slice(from, offer.index), GAME.at(-1)[1], 'the end');
  let count = said().length;
  const deadline = Date.now() + SPEAK_MS;
  for (let quiet_since = Date.now(); Date.now() - quiet_since < END_QUIET_MS;) {
    assert.ok(Date.now() < deadline, 'Orca went on speaking after the end');
    await new Promise((resolve) => setTimeout(resolve, 100));
    if (said().length !== count) {
      count = said().length;
      quiet_since = Date.now();
    }
  }
  const ending = said().slice(from);
  const text = ending.map((u) => u.text).join(' ');
  assert.equal(text.match(/start a new run/gi)?.length, 1, `the offer said once: ${JSON.stringify(ending)}`);
  assert.equal(text.match(/the run has ended/gi)?.length, 1, `the run's end said once: ${JSON.stringify(ending)}`);
  // Besides the keys' echo, Orca's own words for the button it moved to, and the browse mode it then takes.
  const page_words = /^(start a new run push button|the run has ended|browse mode)\.?$/i;
  assert.ok(ending.every((u) => is_key_echo(u) || page_words.test(u.text)),
    `nothing else at the end: ${JSON.stringify(ending)}`);
});
