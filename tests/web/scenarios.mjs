// The scenarios that every console plays (tests/scenarios.json) on the page, as the scenarios' one interpreter
// (tests/e2e/scenarios.py) expands them into concrete steps: text to type, keys to press and the screens to wait
// for. A page of any engine (tests/web/engines.mjs) plays them: it types a step and compares a screen.
import { execFileSync } from 'node:child_process';
import * as engines from './engines.mjs';
import * as screens from './screens.mjs';

const LIST = JSON.parse(execFileSync('python3', [screens.SCENARIOS_PROGRAM, 'steps'], { encoding: 'utf8' }));
export const SCENARIOS = LIST.scenarios;

// The scenario of that name.
export const named = (name) => SCENARIOS.find((scenario) => scenario.name === name);

// The scenario of the winning answers: they buy spear, knife and stones, fail the first hunt and win the second; its
// last answer, to PLAY AGAIN, is N, which ends the run with status 0.
export const winning = () => named(LIST['winning answers']);

// Why the page does not play the scenario, or undefined when it does: the page's console is always 80 x 25.
export function skip_reason(scenario, console_name) {
  const reason = scenario['not on'][console_name];
  if (reason) return reason;
  const [width, height] = scenario.size;
  if (width !== screens.COLUMNS || height !== screens.ROWS) return `the page has no screen of ${width} x ${height}`;
  return undefined;
}

// The file's keys and modifiers as the engines' face names them (puppeteer's names).
const KEYS = { Left: 'ArrowLeft', Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown' };
const MODIFIERS = { Ctrl: 'Control', Alt: 'Alt', Shift: 'Shift' };

// Types one concrete step on a page of the engines' face: text as its characters, each carriage return of it as
// Enter (WebDriver's text has no carriage return of its own), a key with its modifiers held.
async function type_step(page, step) {
  if (step.type !== undefined) {
    for (const piece of step.type.split(/(\r)/)) {
      if (piece === '\r') await page.press('Enter');
      else if (piece) await page.type(piece);
    }
  } else {
    await page.press(KEYS[step.key] || step.key, step.held.map((modifier) => MODIFIERS[modifier]));
  }
}

// Plays the scenario's steps on a page of the engines' face, then waits until the page says what became of the run:
// still running, or ended with the status that the scenario's last answer ends the program with.
export async function play(page, scenario) {
  for (const step of scenario.steps) {
    if (step.screen) {
      await engines.expect_screen(page, screens.full_rows(step.screen), { x: step.cursor[0], y: step.cursor[1] },
        step.what);
    } else {
      await type_step(page, step);
    }
  }
  const state = String(scenario.ends ?? 'running');
  await engines.wait_in_page(page, (want) => (document.body.dataset.ended || 'running') === want,
    `the run ${state === 'running' ? 'still running' : `ended with ${state}`}`, state);
}
