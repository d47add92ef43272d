// The folders that serve the floor page (web_floor.html) beside the site: this folder, the site itself (xterm.js),
// and the sources of the stylesheets the site's page holds in itself.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));

export function floor_folders(site) {
  return [HERE, site, path.resolve(HERE, '../platform/web/site'),
    path.resolve(HERE, '../node_modules/@xterm/xterm/css')];
}
