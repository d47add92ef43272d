// The program's loading, run from the page's head before anything else: the .wasm fetched and compiled at once, in
// parallel with the terminal emulator's script; keys typed before the program is ready kept in order and handed over
// once it is; the page's line saying that it is loading, or why it could not load, with a retry; and the service
// worker that keeps the site for offline visits.
'use strict';

const LOADER_PROGRAM = 'mammoth-hunt.wasm';
// The key records the page keeps before the program is ready, as many as the console's own queue; beyond that the
// oldest are dropped, and the program's type-ahead limit applies to what is handed over.
const LOADER_KEY_LIMIT = 1024;

// Why a load failed, as the page's line says it: the server's status, or "offline" where no answer came.
class LoaderFailure extends Error {}

// Fetches and compiles the program: a compiled module, or a LoaderFailure. A host that serves the .wasm as some
// other type than application/wasm gets the bytes compiled whole in place of the streaming compilation.
function loader_compile() {
  return fetch(LOADER_PROGRAM, { credentials: 'same-origin' }).then(
    (response) => {
      if (!response.ok) {
        throw new LoaderFailure(`${response.status}${response.statusText ? ` ${response.statusText}` : ''}`);
      }
      const type = response.headers.get('Content-Type') || '';
      if (typeof WebAssembly.compileStreaming === 'function' && type.split(';')[0].trim() === 'application/wasm') {
        return WebAssembly.compileStreaming(response);
      }
      return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
    },
    () => { throw new LoaderFailure('offline'); });
}

const loader = {
  compiled: loader_compile(),
  ready: false,
  keys: [],
  instantiate: null,  // the run-time's callback, kept for a retry
  on_ready: null,  // called once the program runs and the console is open
  let_start: null,  // resolves `start` (loader_start)
  start: null,  // settled once the page knows the console's size: the instantiated program waits for it
  opened: false,  // the page has opened its console: the loading line goes once the program runs as well
};
loader.start = new Promise((resolve) => { loader.let_start = resolve; });
// A failure is shown when the run-time asks for the program; until then it is not left unhandled.
loader.compiled.catch(() => {});

// The page's line under the console: what the loading is doing, or why it failed with a retry; hidden when ready.
function loader_status(text, retry) {
  const line = document.getElementById('load-status');
  if (line === null) return;
  line.hidden = text === null;
  line.querySelector('.load-text').textContent = text || '';
  const button = line.querySelector('button');
  // The keyboard goes back to the console once the retry is gone.
  if (!retry && document.activeElement === button && loader.opened) text_input_focus();
  button.hidden = !retry;
  if (retry) button.focus();
}

// Instantiates the compiled program with the run-time's imports and, once the page knows the console's size, hands
// it to the run-time, which starts it; a failure is shown with a retry, which fetches the program again.
function loader_instantiate(imports, receive) {
  loader.instantiate = () => loader_instantiate(imports, receive);
  loader.compiled
    .then((module) => WebAssembly.instantiate(module, imports)
      .then((instance) => loader.start.then(() => receive(instance, module))))
    .catch((error) => {
      const reason = error instanceof LoaderFailure ? error.message : 'not a program this browser can run';
      loader_status(`The game could not be loaded (${reason}).`, true);
    });
}

// The page knows the console's size: the program may start, at once if it is instantiated, else as soon as it is.
function loader_start() {
  loader.let_start();
}

// The page has opened its console.
function loader_opened() {
  loader.opened = true;
  loader_shown();
}

// Once the program runs and the page has opened its console: the loading line goes, and on_ready is called.
function loader_shown() {
  if (!loader.ready || !loader.opened) return;
  loader_status(null, false);
  if (loader.on_ready) loader.on_ready();
}

// Whether the page says that the load failed (and its retry has the keyboard).
function loader_failed() {
  const retry = document.querySelector('#load-status button');
  return retry !== null && !retry.hidden;
}

// The run-time's hooks: the program comes from the loader's fetch; when the run-time is up, the keys typed so far
// go to the console in order, before the program first reads them.
function loader_attach(module) {
  module.instantiateWasm = (imports, receive) => {
    loader_instantiate(imports, (instance, compiled) => receive(instance, compiled));
    return {};
  };
  module.onRuntimeInitialized = () => {
    loader.ready = true;
    for (const [name, ...values] of loader.keys) module[name](...values);
    loader.keys = [];
    loader_shown();
  };
  return module;
}

// Hands one key record to the console, or keeps it while the program is not ready yet.
function loader_key(down, virtual_key, scan_code, code_point, state) {
  loader_hand(['_web_console_key', down ? 1 : 0, virtual_key, scan_code, code_point, state]);
}

// Hands a character that came as text (a soft keyboard, a paste) to the console, or keeps it likewise.
function loader_text(code_point) {
  loader_hand(['_web_console_text', code_point]);
}

// Calls the console's entry with its values, or keeps the call, in order, until the program is ready; beyond the
// limit the oldest kept call is dropped. The caller wakes the program once it has handed all it has (a paste comes
// whole, as in one read of a terminal).
function loader_hand(call) {
  if (!loader.ready) {
    if (loader.keys.length >= LOADER_KEY_LIMIT) loader.keys.shift();
    loader.keys.push(call);
    return;
  }
  const [name, ...values] = call;
  Module[name](...values);
}

// The retry: a new fetch of the program, then the same instantiation.
function loader_retry() {
  if (loader.instantiate === null) return;
  loader_status('Loading the game...', false);
  loader.compiled = loader_compile();
  loader.instantiate();
}

// While the page says the load failed, keys are the page's own (Enter or Space on the retry): registered before the
// page's listeners, this one keeps them from the console.
window.addEventListener('keydown', (event) => {
  if (loader_failed()) event.stopImmediatePropagation();
}, true);
window.addEventListener('keyup', (event) => {
  if (loader_failed()) event.stopImmediatePropagation();
}, true);

document.addEventListener('DOMContentLoaded', () => {
  const retry = document.querySelector('#load-status button');
  if (retry !== null) retry.addEventListener('click', loader_retry);
});

// The service worker keeps every file of this build for visits without a network. Where the host serves none, or
// the page is no secure origin, the page works as it is. A new build's worker takes over at once; a page that has
// not started its program then reloads, so that it runs the new build's files alone. The worker is registered once
// the program runs, its console is open and the page is idle, so that its install (the page's files from the HTTP
// cache, the others from the host) waits for the first screen.
function loader_register_worker() {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

if ('serviceWorker' in navigator && window.isSecureContext) {
  const had_worker = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (had_worker && !loader.ready) window.location.reload();
  });
  loader.on_ready = () => {
    if (typeof window.requestIdleCallback === 'function') {
      window.requestIdleCallback(loader_register_worker, { timeout: 1000 });
    } else {
      window.setTimeout(loader_register_worker, 0);
    }
  };
}
