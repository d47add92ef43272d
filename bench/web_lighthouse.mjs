// Lighthouse's four scores for the site's page and for the floor page (web_floor.html), both served as `make web-run`
// serves the site (compressed, revalidated), with Lighthouse's mobile preset (a slow phone: 4x CPU, slow 4G, simulated)
// and its desktop preset, in Debian's chromium (CHROME_PATH or MH_CHROMIUM, else the harness's). Each run has a new
// browser with an empty profile; the median of the runs is given per score. Nothing is asserted: the figures are
// printed, with each audit of the site's page that did not pass in any run.
//
// Run as: node bench/web_lighthouse.mjs [--runs N] [--port PORT]    (after make web and npm ci --prefix bench; MH_SITE
// names another site)
import lighthouse from 'lighthouse';
import desktop_config from 'lighthouse/core/config/desktop-config.js';
import * as harness from '../tests/web/harness.mjs';
import { floor_folders } from './web_floor.mjs';

const USAGE = 'usage: node bench/web_lighthouse.mjs [--runs N] [--port PORT]';
const options = { '--runs': 5, '--port': 0 };
for (let i = 2; i < process.argv.length; i += 2) {
  const value = Number(process.argv[i + 1]);
  const least = process.argv[i] === '--runs' ? 1 : 0;
  if (!(process.argv[i] in options) || !Number.isInteger(value) || value < least) {
    console.error(USAGE);
    process.exit(2);
  }
  options[process.argv[i]] = value;
}
if (process.env.CHROME_PATH && !process.env.MH_CHROMIUM) process.env.MH_CHROMIUM = process.env.CHROME_PATH;

const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];
const PRESETS = { mobile: undefined, desktop: desktop_config };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One Lighthouse run of the address in a new browser: the four scores (0 to 100) and the audits that did not pass.
async function audit(url, config) {
  const chromium = await harness.launch_browser();
  try {
    const page = await chromium.browser.newPage();
    const result = await lighthouse(url, { output: 'json', logLevel: 'error', onlyCategories: CATEGORIES }, config,
      page);
    const { categories, audits } = result.lhr;
    const scores = Object.fromEntries(CATEGORIES.map((name) => [name, Math.round(categories[name].score * 100)]));
    const failed = CATEGORIES.flatMap((name) => categories[name].auditRefs
      .filter((ref) => ref.weight > 0 && audits[ref.id].score !== null && audits[ref.id].score < 0.9)
      .map((ref) => `${name}: ${ref.id} (${audits[ref.id].displayValue || audits[ref.id].score})`));
    return { scores, failed, lighthouse: result.lhr.lighthouseVersion, chromium: await chromium.browser.version() };
  } finally {
    await chromium.close();
  }
}

const server = await harness.serve_folders(floor_folders(harness.site_folder()), options['--port']);
try {
  for (const [preset, config] of Object.entries(PRESETS)) {
    const runs = { site: [], floor: [] };
    // The two pages alternated, so that both see the same load of the machine.
    for (let run = 0; run < options['--runs']; ++run) {
      runs.site.push(await audit(server.url, config));
      runs.floor.push(await audit(`${server.url}web_floor.html`, config));
    }
    if (preset === 'mobile') console.log(`Lighthouse ${runs.site[0].lighthouse}, ${runs.site[0].chromium}`);
    for (const name of ['site', 'floor']) {
      const scores = CATEGORIES.map((category) => {
        const values = runs[name].map((one) => one.scores[category]);
        return `${category} ${median(values)} (${Math.min(...values)}-${Math.max(...values)})`;
      });
      console.log(`${preset}, ${name.padEnd(5)} (${options['--runs']} runs, median (range)): ${scores.join(', ')}`);
    }
    const failed = [...new Set(runs.site.flatMap((one) => one.failed))];
    console.log(`${preset}, site: audits below 0.9 in some run: ${failed.join('; ') || 'none'}`);
  }
} finally {
  await server.close();
}
