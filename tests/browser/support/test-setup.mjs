// What every browser test file needs: the page's folder served from its own
// loopback origin and one Chromium, started before the file's tests and
// ended after them.
import { after, before } from 'node:test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { startStaticServer } from './static-server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// LAB_WEB_DIR: another copy of the page (an older one, to compare figures).
export const WEB_DIR = process.env.LAB_WEB_DIR || path.resolve(here, '../../../web');
export const SCREENSHOT_DIR = process.env.LAB_SCREENSHOT_DIR || path.resolve(here, '../../../build/browser-test');

// Returns { web, browser }, filled in once the file's tests begin.
export function useBrowserAndWebServer() {
  const shared = { web: null, browser: null };
  before(async () => {
    shared.web = await startStaticServer(WEB_DIR);
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.web?.close();
  });
  return shared;
}
